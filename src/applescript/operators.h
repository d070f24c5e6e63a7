// AppleScript's binary operators on values: concatenation, arithmetic,
// comparison and containment.
#pragma once

#include <string_view>

#include "applescript/ast.h"
#include "applescript/script_error.h"
#include "applescript/text_rules.h"
#include "applescript/value.h"

namespace vantrel::applescript {

// Applies `op`. Text on the left of & makes text (the right side coerced, a
// list joined with `delimiter`); a list on the left makes a list; records
// merge; anything else makes a list of both. Arithmetic coerces text that
// reads as a number; integers stay integers while in range. Comparisons
// coerce the right side to the left side's kind and compare text under
// `rules`. A text or list on the left that nothing else holds is extended in
// place. Errors: -1700, -2701 division by zero, -2702 a result too large.
Result<Value> ApplyBinary(BinaryOp op, Value left, const Value& right, std::string_view delimiter,
                          const TextRules& rules);

// The same with the operands only read, where they lie: & copies its left
// side instead of extending it.
Result<Value> ApplyBinaryReading(BinaryOp op, const Value& left, const Value& right, std::string_view delimiter,
                                 const TextRules& rules);

}  // namespace vantrel::applescript

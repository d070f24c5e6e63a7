// What can be taken out of text and lists: characters, words, paragraphs,
// text items, items and ranges of them, and the properties of values.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "applescript/ast.h"
#include "applescript/script_error.h"
#include "applescript/text_rules.h"
#include "applescript/value.h"

namespace vantrel::applescript {

// character 3 of t, words of t, text 2 thru -1 of t, item -1 of l, end of l.
// `indexes` holds the index (kIndex) or first and last (kRange), 1-based,
// negative from the end. Text items split at any of `delimiters` (an empty
// one splits nothing; none but empty ones gives characters), matched under
// `rules`. Errors: -1728 "Can’t get …", -1700 for an index that is
// not a number.
Result<Value> GetElement(const Value& container, ElementClass element, Selector selector,
                         std::span<const Value> indexes, const std::vector<Text>& delimiters,
                         const TextRules& rules);

// count of characters of t, count words of t, count of items of l: the
// number GetElement's kEvery list would hold, without making it.
Result<Value> CountElements(const Value& container, ElementClass element, const std::vector<Text>& delimiters,
                            const TextRules& rules);

// text from character 2 to word 3 of t: from the start of the first element
// to the end of the last (characters, words or paragraphs).
Result<Value> GetTextSpan(const Value& container, ElementClass element, const Value& first, const Value& last);

// length of, rest of, reverse of, quoted form of, contents of, id of,
// class of, POSIX path of.
Result<Value> GetProperty(const Value& owner, PropertyKind property);

// A record's field by its folded label, a script object's property (or its
// name), or a date's part; `written` names it in the error.
Result<Value> GetField(const Value& owner, const std::string& label, const std::string& written);

// offset of needle in haystack: the 1-based character position of the first
// match under `rules`, 0 when there is none.
Result<Value> OffsetOf(const Value& needle, const Value& haystack, const TextRules& rules);

// every word of t whose it begins with "a": filters are for an application's
// objects, so on a text or a list they raise -1728, as on the Mac.
ScriptError FilterRefused(const Value& container, ElementClass element, std::string_view condition);

// The 0-based position `index` (1-based, negative from the end) names in a
// sequence of `count`, or nullopt outside it.
std::optional<std::size_t> ResolveIndex(Integer index, std::size_t count);

}  // namespace vantrel::applescript

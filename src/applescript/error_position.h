// Where in its source an AppleScript error lies, in the terms a person
// reads: line and column, both from 1.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "formats/property_list.h"

namespace vantrel {

struct SourcePosition {
  std::size_t line = 1;
  std::size_t column = 1;  // in characters (code points) of the line
};

// The start of the error-information dictionary's NSAppleScriptErrorRange
// (UTF-16 units into `source`, as the Mac counts) as a line and column.
// nullopt when the dictionary holds no range.
std::optional<SourcePosition> ErrorPosition(const plist::Dictionary& errorInfo, std::string_view source);

// "error -2741 on line 3, column 7: Expected end of line." from the
// dictionary (the position left out where there is none).
std::string DescribeScriptError(const plist::Dictionary& errorInfo, std::string_view source);

// "line 12, column 5: Can’t make …": the dictionary's message after where
// the error arose, for a person to find it.
std::string PositionedErrorMessage(const plist::Dictionary& errorInfo, std::string_view source);

// The line and column of the byte at `offset` in `source`.
SourcePosition PositionAt(std::string_view source, std::size_t offset);

}  // namespace vantrel

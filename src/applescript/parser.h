// Compiles AppleScript source text into the program the evaluator runs.
#pragma once

#include <string_view>

#include "applescript/ast.h"
#include "applescript/script_error.h"

namespace vantrel::applescript {

// Parses well-formed UTF-8 source. Errors are AppleScript's syntax errors
// (-2740, -2741 "Expected … but found …") with the range of the offending token.
Result<Program> ParseScript(std::string_view source);

}  // namespace vantrel::applescript

// Splits AppleScript source into tokens: words, numbers, strings, symbols and
// line ends. Comments (--, #, nested (* *)) and line continuations (¬ before
// the line end) leave no token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "applescript/script_error.h"

namespace vantrel::applescript {

enum class TokenKind {
  kWord,             // text as written, folded: lower case
  kPipeIdentifier,   // |any text|: never a keyword
  kNumber,           // text: the literal as written
  kString,           // text: the contents, escapes resolved
  kSymbol,           // text: & + - * / ^ = ≠ < > ≤ ≥ ( ) { } , :  (÷ <= >= normalised)
  kPossessive,       // 's
  kChevron,          // «class utf8»: text, the words inside, folded
  kNewline,
  kEndOfScript,
  kUnknown,          // a character the language has no use for
};

struct Token {
  TokenKind kind;
  std::string text;
  std::string folded;
  SourceRange range;
};

// Tokens of `source` (well-formed UTF-8), ending with one kEndOfScript. Errors:
// an unterminated string, comment or |identifier|.
Result<std::vector<Token>> Tokenize(std::string_view source);

}  // namespace vantrel::applescript

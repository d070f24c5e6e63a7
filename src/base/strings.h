// Text helpers shared by every layer: the one UTF-8 check and the %@ formatter.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The UTF-8 check for text that arrives in pieces (a file read block by
// block), so that it never has to be whole in memory: a character may be
// split between pieces. Well-formed means no overlongs, surrogates or code
// points past U+10FFFF, the test initWithData:encoding:NSUTF8StringEncoding makes.
class Utf8Checker {
 public:
  // Checks the next piece; false from the first byte that is not UTF-8 on.
  bool Add(std::string_view piece);
  // True when everything added is well-formed and ends on a whole character.
  bool Finish() const { return valid_ && pending_length_ == 0; }

 private:
  bool valid_ = true;
  // The start of a character the last piece cut off, and its whole length.
  unsigned char pending_[4] = {};
  size_t pending_length_ = 0;
  size_t pending_needed_ = 0;
};

// True when `bytes` is well-formed UTF-8: Utf8Checker on the whole text.
bool IsValidUtf8(std::string_view bytes);

// `bytes` as well-formed UTF-8: each byte that does not begin a well-formed
// character becomes U+FFFD. For text that leaves the program (bus strings
// must be valid UTF-8).
std::string ReplaceInvalidUtf8(std::string_view bytes);

// stringWithFormat: for the only directive the system's texts use: each "%@"
// takes the next argument in order ("(null)" once they run out), "%%" is "%".
std::string StringWithFormat(std::string_view format, std::initializer_list<std::string_view> args);

// lowercaseString for what the system compares it with: ASCII letters folded,
// every other byte kept.
std::string LowercaseString(std::string_view text);

bool HasSuffix(std::string_view text, std::string_view suffix);

// `text` with a backslash before each backslash, and newline, tab and CR
// written \n, \t and \r: one line that a line-based format can carry.
std::string BackslashEscaped(std::string_view text);

// What BackslashEscaped made `text` from; nullopt for any other backslash
// sequence, or a backslash at the end.
std::optional<std::string> BackslashUnescaped(std::string_view text);

}  // namespace vantrel

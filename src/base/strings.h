// Text helpers shared by every layer: the one UTF-8 check and the %@ formatter.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vantrel {

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or code
// points past U+10FFFF), the test initWithData:encoding:NSUTF8StringEncoding makes.
bool IsValidUtf8(std::string_view bytes);

// stringWithFormat: for the only directive the system's texts use: each "%@"
// takes the next argument in order ("(null)" once they run out), "%%" is "%".
std::string StringWithFormat(std::string_view format, std::initializer_list<std::string_view> args);

// lowercaseString for what the system compares it with: ASCII letters folded,
// every other byte kept.
std::string LowercaseString(std::string_view text);

bool HasSuffix(std::string_view text, std::string_view suffix);

}  // namespace vantrel

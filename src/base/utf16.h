// UTF-16 text in either byte order, to and from the UTF-8 the system uses.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

enum class ByteOrder { kBigEndian, kLittleEndian };

// An unpaired surrogate becomes U+FFFD; an odd last byte is dropped.
std::string Utf8FromUtf16(std::string_view bytes, ByteOrder order);

// `utf8` must be valid UTF-8 (IsValidUtf8); the result has two bytes per
// code unit and no byte-order mark.
std::string Utf16FromUtf8(std::string_view utf8, ByteOrder order);

}  // namespace vantrel

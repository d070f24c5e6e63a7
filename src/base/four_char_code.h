// Four-character codes (Apple event classes and keywords, descriptor and
// resource types, Finder types and creators), big-endian as the Mac reads them.
#pragma once

#include <cstdint>

namespace vantrel {

using OSType = std::uint32_t;

// 'ascr' is 0x61736372.
constexpr OSType FourCharCode(const char (&code)[5]) {
  return (OSType{static_cast<unsigned char>(code[0])} << 24) | (OSType{static_cast<unsigned char>(code[1])} << 16) |
         (OSType{static_cast<unsigned char>(code[2])} << 8) | OSType{static_cast<unsigned char>(code[3])};
}

}  // namespace vantrel

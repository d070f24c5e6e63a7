// NSHFSTypeOfFile / NSHFSTypeCodeFromFileType: a file's Finder type code, kept
// in its AppleDouble sidecar ("dir/._name").
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

using OSType = std::uint32_t;

constexpr OSType FourCharCode(const char (&code)[5]) {
  return (OSType(static_cast<unsigned char>(code[0])) << 24) | (OSType(static_cast<unsigned char>(code[1])) << 16) |
         (OSType(static_cast<unsigned char>(code[2])) << 8) | OSType(static_cast<unsigned char>(code[3]));
}

inline constexpr OSType kOSAFileType = FourCharCode("osas");

// The file type code from the Finder information of `path`'s sidecar; 0 when
// there is no sidecar, no Finder information, or the sidecar is damaged.
OSType HFSTypeOfFile(const std::string& path);

}  // namespace vantrel

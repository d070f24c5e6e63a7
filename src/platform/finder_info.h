// A file's Finder type code, kept in its AppleDouble sidecar ("dir/._name")
// (NSHFSTypeOfFile / NSHFSTypeCodeFromFileType).
#pragma once

#include <string>

#include "base/four_char_code.h"

namespace vantrel {

inline constexpr OSType kOSAFileType = FourCharCode("osas");

// The file type code from the Finder information of `path`'s sidecar; 0 when
// there is no sidecar, no Finder information, or the sidecar is damaged.
OSType HFSTypeOfFile(const std::string& path);

}  // namespace vantrel

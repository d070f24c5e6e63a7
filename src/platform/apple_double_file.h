// A file's AppleDouble sidecar ("dir/._name") on disk.
#pragma once

#include <string>

#include "base/result.h"
#include "formats/apple_double.h"

namespace vantrel {

// "dir/._name" for "dir/name".
std::string SidecarPath(const std::string& path);

// The sidecar of `path`. A missing sidecar reads as a new, empty one; an error
// when one exists but cannot be read, or ("parse", EINVAL) is no AppleDouble file.
Result<AppleDouble> ReadSidecar(const std::string& path);

// Replaces the sidecar of `path` atomically.
Status WriteSidecar(const std::string& path, const AppleDouble& sidecar);

}  // namespace vantrel

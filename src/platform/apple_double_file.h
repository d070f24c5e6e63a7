// A file's AppleDouble sidecar ("dir/._name") on disk.
#pragma once

#include <optional>
#include <string>

#include "formats/apple_double.h"

namespace vantrel {

// "dir/._name" for "dir/name".
std::string SidecarPath(const std::string& path);

// The sidecar of `path`. A missing sidecar reads as a new, empty one; nullopt
// when one exists but cannot be read or is no AppleDouble file.
std::optional<AppleDouble> ReadSidecar(const std::string& path);

// Replaces the sidecar of `path` atomically. false when it cannot be written.
bool WriteSidecar(const std::string& path, const AppleDouble& sidecar);

}  // namespace vantrel

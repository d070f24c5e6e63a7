// Asks the file system for a file's identity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/file_identity.h"

namespace vantrel {

// The identity of what `path` names, links followed; nullopt if nothing.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// The same for the entry `name` of the open folder `folder_fd`.
std::optional<FileIdentity> IdentityAt(int folder_fd, const char* name);

// The folder at which the file system holding `path` is mounted: `path`
// itself for a mount point; "/" when nothing can be learnt.
std::string MountPointOf(const std::string& path);

}  // namespace vantrel

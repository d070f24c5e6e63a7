// What tells one file from every other on this machine, however it has been
// renamed or moved: device, inode and birth time. The inode alone is not
// enough, since a deleted file's inode number is soon given to a new file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

struct BirthTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const BirthTime&) const = default;
};

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::optional<BirthTime> birth;  // nullopt where the file system keeps none

  // Same device and inode, and the same birth time where both sides know it.
  bool Matches(const FileIdentity& other) const;
};

// The identity of what `path` names, links followed; nullopt if nothing.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// The same for the entry `name` of the open folder `folder_fd`.
std::optional<FileIdentity> IdentityAt(int folder_fd, const char* name);

// The folder at which the file system holding `path` is mounted: `path`
// itself for a mount point; "/" when nothing can be learnt.
std::string MountPointOf(const std::string& path);

}  // namespace vantrel

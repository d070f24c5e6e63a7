// What tells one file from every other on this machine, however it has been
// renamed or moved: device, inode and birth time. The inode alone is not
// enough, since a deleted file's inode number is soon given to a new file.
#pragma once

#include <cstdint>
#include <optional>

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
  bool Matches(const FileIdentity& other) const {
    if (device != other.device || inode != other.inode) return false;
    return !birth || !other.birth || *birth == *other.birth;
  }
};

}  // namespace vantrel

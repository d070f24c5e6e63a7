// Finding a file again by its identity after it has been moved or renamed: a
// breadth-first walk that starts where the file was and widens to the folders
// above, reading inode numbers from the directory entries themselves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/file_identity.h"

namespace vantrel {

struct IdentitySearch {
  std::string original_folder;         // where the file was; need not exist now
  FileIdentity target;                 // the file sought
  std::optional<FileIdentity> folder;  // the original folder, sought as well
  // Widen no further up than this folder when the search starts inside it
  // (the home folder); elsewhere the mount point is the limit.
  std::string stop_folder;
  // Directory entries looked at, at most: bounds the time a miss takes.
  std::size_t max_entries = 200000;
};

struct IdentitySearchResult {
  std::optional<std::string> target;  // the path of the file with the target's identity
  std::optional<std::string> folder;  // the first folder found with the folder's identity
  std::size_t entries_seen = 0;
};

// Walks the target's device only (no mount point is crossed, no symbolic
// link followed) and stops at the target, at the entry limit, or at the top.
IdentitySearchResult FindByIdentity(const IdentitySearch& search);

}  // namespace vantrel

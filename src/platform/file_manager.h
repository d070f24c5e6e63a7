// NSFileManager, and the NSString path methods that ask the file system.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/paths.h"
#include "base/result.h"

namespace vantrel {

// stringByResolvingSymlinksInPath: the symbolic links along an absolute path
// replaced by their targets, as the file system is now; ".." is taken after the
// link before it is resolved. Components that do not exist are kept as they
// are. A relative path, or one whose links loop, is returned unchanged.
std::string StringByResolvingSymlinksInPath(const std::string& path);

// stringByStandardizingPath: a leading "~" or "~user" expanded; empty and "."
// components removed; ".." folded into its parent ("/.." is "/"); no trailing "/".
std::string StringByStandardizingPath(const std::string& path);

// fileExistsAtPath:isDirectory: links followed. `is_directory` is set only
// when the entry exists.
bool FileExistsAtPath(const std::string& path, bool* is_directory = nullptr);

// The size of the entry itself, a final symbolic link not followed
// (fileAttributesAtPath:traverseLink:NO). nullopt when nothing is there.
std::optional<std::uint64_t> FileSizeOfEntry(const std::string& path);

// displayNameAtPath: the name the file browser shows: the last path component.
std::string DisplayNameAtPath(const std::string& path);

// Makes the regular file at `path` executable by whoever may read it (0600
// becomes 0700, 0644 becomes 0755) and never takes a permission away. A final
// symbolic link is not followed: it, like anything else but a regular file,
// is left as it is and gives ("fstat", EINVAL).
Status AddExecutePermission(const std::string& path);

// The user's home folder: $HOME, else the password database's entry.
std::string HomeDirectory();

}  // namespace vantrel

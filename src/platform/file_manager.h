// Questions about paths that the file system answers: what is there, where
// links lead, execute permission, the home folder (NSFileManager, and the
// NSString path methods that ask the file system).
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

// Makes the file `relative` inside `folder` executable by whoever may read it
// (0600 becomes 0700, 0644 becomes 0755) and never takes a permission away.
// Only a regular file owned by the effective user, reached from `folder`
// without a symbolic link anywhere on the way or at its end and without a
// ".." component, is changed; anything else is left as it is and gives an
// error: ("openat", the component) for a link on the way or a missing entry,
// ("path", relative, EXDEV) for "..", ("fstat", EINVAL) for a link at the end
// or no regular file, ("fstat", EPERM) for a file of another owner.
Status AddExecutePermission(const std::string& folder, const std::string& relative);

// The user's home folder: $HOME, else the password database's entry.
std::string HomeDirectory();

}  // namespace vantrel

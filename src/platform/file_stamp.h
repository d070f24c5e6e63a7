// What tells one state of a file from the next without reading it: a change to
// the file, or another file in its place, changes the stamp.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace vantrel {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long changed_ns = 0;   // st_ctim
  long long modified_ns = 0;  // st_mtim
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& info);

// The file system's clock ticks coarsely: a file changed again within the
// same tick, at the same size, would keep its stamp. A stamp younger than any
// tick (a second) is not settled and must not stand for what was read.
bool IsSettled(const FileStamp& stamp);

}  // namespace vantrel

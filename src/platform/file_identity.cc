#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/file_manager.h"

namespace vantrel {
namespace {

struct Statx {
  struct statx info {};
  bool ok = false;
};

Statx StatxAt(int folder_fd, const char* name, unsigned mask) {
  Statx result;
  result.ok = statx(folder_fd, name, AT_STATX_SYNC_AS_STAT, mask, &result.info) == 0;
  return result;
}

FileIdentity IdentityFrom(const struct statx& info) {
  FileIdentity identity;
  identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  identity.inode = info.stx_ino;
  if (info.stx_mask & STATX_BTIME) identity.birth = BirthTime{info.stx_btime.tv_sec, info.stx_btime.tv_nsec};
  return identity;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) { return IdentityAt(AT_FDCWD, path.c_str()); }

std::optional<FileIdentity> IdentityAt(int folder_fd, const char* name) {
  const Statx found = StatxAt(folder_fd, name, STATX_INO | STATX_BTIME);
  if (!found.ok) return std::nullopt;
  return IdentityFrom(found.info);
}

std::string MountPointOf(const std::string& path) {
  std::string current = path;
  while (current.size() > 1 && current.back() == '/') current.pop_back();
  const unsigned mask = STATX_INO;
  Statx here = StatxAt(AT_FDCWD, current.c_str(), mask);
  while (here.ok && current != "/") {
    const bool knows_mount_roots = here.info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT;
    if (knows_mount_roots && (here.info.stx_attributes & STATX_ATTR_MOUNT_ROOT)) return current;
    const std::string parent = StringByDeletingLastPathComponent(current);
    const Statx above = StatxAt(AT_FDCWD, parent.c_str(), mask);
    if (!above.ok) return current;
    // Where the kernel does not say, a change of device marks the border.
    if (!knows_mount_roots && (above.info.stx_dev_major != here.info.stx_dev_major ||
                               above.info.stx_dev_minor != here.info.stx_dev_minor)) {
      return current;
    }
    current = parent;
    here = above;
  }
  return "/";
}

}  // namespace vantrel

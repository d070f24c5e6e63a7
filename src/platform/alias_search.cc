#include "platform/alias_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>

#include "platform/eintr.h"
#include "platform/file_manager.h"

namespace vantrel {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsInside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/" || path == folder) return true;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

DirHandle OpenFolder(const std::string& path) {
  const int fd = RetryOnEintr([&] { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) close(fd);
  return DirHandle(dir);
}

class Walk {
 public:
  explicit Walk(const IdentitySearch& search) : search_(search) {}

  // Searches `root`'s tree, leaving out `skip` (a subtree searched before).
  // false once the walk must stop: target found or entry limit reached.
  bool Search(const std::string& root, const std::string& skip) {
    std::deque<std::string> pending{root};
    while (!pending.empty()) {
      const std::string folder = std::move(pending.front());
      pending.pop_front();
      const DirHandle dir = OpenFolder(folder);
      struct stat info {};
      if (!dir || fstat(dirfd(dir.get()), &info) != 0 || info.st_dev != search_.target.device) continue;
      const std::string prefix = folder == "/" ? folder : folder + "/";
      errno = 0;
      while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (++result_.entries_seen > search_.max_entries) return false;
        if (entry->d_ino == search_.target.inode && IsMatch(dir.get(), name, search_.target)) {
          result_.target = prefix + name;
          return false;
        }
        const bool is_folder = entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && IsFolderAt(dir.get(), name));
        if (!is_folder) continue;
        std::string path = prefix + name;
        if (search_.folder && !result_.folder && entry->d_ino == search_.folder->inode &&
            IsMatch(dir.get(), name, *search_.folder)) {
          result_.folder = path;
        }
        if (path != skip) pending.push_back(std::move(path));
      }
    }
    return true;
  }

  IdentitySearchResult result() const { return result_; }

 private:
  static bool IsMatch(DIR* dir, const char* name, const FileIdentity& wanted) {
    const std::optional<FileIdentity> found = IdentityAt(dirfd(dir), name);
    return found && found->Matches(wanted);
  }

  static bool IsFolderAt(DIR* dir, const char* name) {
    struct stat info {};
    return fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
  }

  const IdentitySearch& search_;
  IdentitySearchResult result_;
};

// The original folder, or the nearest folder above it that still exists on
// the target's device.
std::optional<std::string> StartingFolder(const IdentitySearch& search) {
  std::string folder = search.original_folder;
  for (;;) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == search.target.device) {
      return folder;
    }
    if (folder == "/" || folder.empty()) return std::nullopt;
    folder = StringByDeletingLastPathComponent(folder);
  }
}

}  // namespace

IdentitySearchResult FindByIdentity(const IdentitySearch& search) {
  Walk walk(search);
  const std::optional<std::string> start = StartingFolder(search);
  if (!start || (*start)[0] != '/') return walk.result();
  const std::string stop_folder = StringByStandardizingPath(search.stop_folder);
  const std::string top = IsInside(*start, stop_folder) ? stop_folder : MountPointOf(*start);
  std::string folder = *start, searched;
  while (walk.Search(folder, searched) && folder != top && IsInside(folder, top)) {
    searched = folder;
    folder = StringByDeletingLastPathComponent(folder);
  }
  return walk.result();
}

}  // namespace vantrel

#include "platform/file_manager.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/unique_fd.h"

namespace vantrel {
namespace {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string HomeOf(const std::string& user) {
  if (user.empty()) return HomeDirectory();
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::string();
  }
  return found->pw_dir;
}

std::optional<std::string> ReadLink(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string StringByResolvingSymlinksInPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  // A path that exists all the way is resolved by the kernel in one walk;
  // the descriptor's /proc name is where that walk ended.
  if (const UniqueFd opened(open(path.c_str(), O_PATH | O_CLOEXEC)); opened) {
    const std::optional<std::string> walked = ReadLink("/proc/self/fd/" + std::to_string(opened.get()));
    if (walked && walked->starts_with('/')) return *walked;
  }
  std::deque<std::string> pending;
  for (auto& part : Components(path)) pending.push_back(part);
  std::vector<std::string> resolved;
  int links_followed = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (!resolved.empty()) resolved.pop_back();
      continue;
    }
    std::string candidate;
    for (const auto& r : resolved) candidate += "/" + r;
    candidate += "/" + part;
    struct stat info {};
    if (lstat(candidate.c_str(), &info) != 0) {
      // Nothing further can be a link: keep the rest as written.
      resolved.push_back(part);
      while (!pending.empty()) {
        resolved.push_back(std::move(pending.front()));
        pending.pop_front();
      }
      break;
    }
    if (!S_ISLNK(info.st_mode)) {
      resolved.push_back(part);
      continue;
    }
    if (++links_followed > 40) return path;
    const auto target = ReadLink(candidate);
    if (!target) return path;
    const auto target_parts = Components(*target);
    for (auto it = target_parts.rbegin(); it != target_parts.rend(); ++it) pending.push_front(*it);
    if (!target->empty() && (*target)[0] == '/') resolved.clear();
  }
  std::string out;
  for (const auto& r : resolved) out += "/" + r;
  return out.empty() ? "/" : out;
}

std::string StringByStandardizingPath(const std::string& path) {
  std::string expanded = path;
  if (!path.empty() && path[0] == '~') {
    const size_t slash = path.find('/');
    const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string home = HomeOf(user);
    if (!home.empty()) expanded = home + (slash == std::string::npos ? std::string() : path.substr(slash));
  }
  const bool absolute = !expanded.empty() && expanded[0] == '/';
  std::vector<std::string> kept;
  for (auto& part : Components(expanded)) {
    if (part == ".") continue;
    if (part == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
      continue;
    }
    if (part == ".." && absolute) continue;  // "/.." is "/"
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) out += (i == 0 ? "" : "/") + kept[i];
  return out;
}

bool FileExistsAtPath(const std::string& path, bool* is_directory) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  if (is_directory != nullptr) *is_directory = S_ISDIR(info.st_mode);
  return true;
}

std::optional<std::uint64_t> FileSizeOfEntry(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::string DisplayNameAtPath(const std::string& path) {
  const auto parts = Components(path);
  return parts.empty() ? path : parts.back();
}

Status AddExecutePermission(const std::string& folder, const std::string& relative) {
  // Each step is taken by descriptor, links refused, so what is changed is
  // what was checked, whatever is renamed along the way meanwhile.
  UniqueFd at(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at) return SystemError::FromErrno("open", folder);
  std::vector<std::string> parts;
  for (std::string& part : Components(relative)) {
    if (part == "..") return SystemError{"path", relative, EXDEV};
    if (part != ".") parts.push_back(std::move(part));
  }
  if (parts.empty()) return SystemError{"path", relative, EINVAL};
  std::string reached = folder;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    reached = StringByAppendingPathComponent(reached, parts[i]);
    const bool last = i + 1 == parts.size();
    UniqueFd next(openat(at.get(), parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY)));
    if (!next) return SystemError::FromErrno("openat", reached);
    at = std::move(next);
  }
  struct stat info {};
  if (fstat(at.get(), &info) != 0) return SystemError::FromErrno("fstat", reached);
  if (!S_ISREG(info.st_mode)) return SystemError{"fstat", reached, EINVAL};
  if (info.st_uid != geteuid()) return SystemError{"fstat", reached, EPERM};
  const mode_t mode = info.st_mode & 07777;
  const mode_t wanted = mode | ((mode & 0444) >> 2);
  if (wanted == mode) return {};
  // fchmod refuses an O_PATH descriptor; its /proc name reaches the same inode.
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(at.get());
  if (chmod(by_descriptor.c_str(), wanted) != 0) return SystemError::FromErrno("chmod", reached);
  return {};
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "/";
  return found->pw_dir;
}

}  // namespace vantrel

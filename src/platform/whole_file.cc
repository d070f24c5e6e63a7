#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace vantrel {
namespace {

int FsyncRetried(int fd) {
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

// A name beside `path` that no other writer (thread or process) picks at the
// same moment; O_EXCL guards against the rest.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path, std::size_t max_size) {
  int raw;
  do {
    raw = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return SystemError::FromErrno("open", path);
  const UniqueFd fd(raw);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return SystemError::FromErrno("fstat", path);
  if (!S_ISREG(info.st_mode)) return SystemError{"fstat", path, EINVAL};
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemError::FromErrno("read", path);
    if (n == 0) return bytes;
    if (bytes.size() + static_cast<size_t>(n) > max_size) return SystemError{"read", path, EFBIG};
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

Status WriteFileAtomically(const std::string& path, const std::string& bytes) {
  struct stat old {};
  const bool had_file = stat(path.c_str(), &old) == 0;
  std::string temporary;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    temporary = TemporaryNameFor(path);
    int raw;
    do {
      raw = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0 && errno != EEXIST) return SystemError::FromErrno("open", temporary);
    fd.reset(raw);
  }
  if (!fd) return SystemError{"open", temporary, EEXIST};
  std::optional<SystemError> failure;
  if (!WriteAll(fd.get(), bytes)) {
    failure = SystemError::FromErrno("write", temporary);
  } else if (had_file && fchmod(fd.get(), old.st_mode & 07777) != 0) {
    failure = SystemError::FromErrno("fchmod", temporary);
  } else if (FsyncRetried(fd.get()) != 0) {
    failure = SystemError::FromErrno("fsync", temporary);
  } else if (rename(temporary.c_str(), path.c_str()) != 0) {
    failure = SystemError::FromErrno("rename", path);
  }
  if (!failure) return {};
  unlink(temporary.c_str());
  return *failure;
}

}  // namespace vantrel

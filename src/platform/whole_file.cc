#include "platform/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "base/strings.h"
#include "platform/eintr.h"
#include "platform/fd_io.h"
#include "platform/log.h"
#include "platform/unique_fd.h"

namespace vantrel {
namespace {

constexpr std::string_view kTemporaryMark = ".vantrel-";
constexpr std::size_t kRandomSuffixLength = 6;
constexpr std::size_t kMaxFileNameBytes = 255;

struct TemporaryNames {
  std::string folder;
  std::string prefix;  // ".<name>.vantrel-", the name cut so that the whole fits
};

// A temporary file beside `path` is ".<name>.vantrel-" and six random letters
// and digits, the name shortened (at a byte, which is all the kernel counts) so
// that it fits in a file name whatever the length of `path`'s own name.
TemporaryNames TemporaryNamesFor(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t room = kMaxFileNameBytes - 1 - kTemporaryMark.size() - kRandomSuffixLength;
  if (name.size() > room) name.resize(room);
  return {std::move(folder), "." + name + std::string(kTemporaryMark)};
}

std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string suffix(kRandomSuffixLength, ' ');
  for (char& c : suffix) c = kAlphabet[pick(generator)];
  return suffix;
}

// Makes and locks a new temporary file. A writer holds the lock on its file
// until it has renamed it, so a file of ours that can be locked was left by a
// writer that died. The file is checked to still be there once locked, since
// a cleaner may have taken it in the moment between creation and lock.
// The error names the call and the temporary file.
Result<UniqueFd> CreateLockedTemporary(const TemporaryNames& names, std::string* temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary = names.folder + names.prefix + RandomSuffix();
    const int raw =
        RetryOnEintr([&] { return open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (raw < 0 && errno == EEXIST) continue;
    if (raw < 0) return SystemError::FromErrno("open", *temporary);
    UniqueFd fd(raw);
    struct stat held {};
    struct stat named {};
    std::optional<SystemError> failure;
    if (RetryOnEintr([&] { return flock(fd.get(), LOCK_EX); }) != 0) {
      failure = SystemError::FromErrno("flock", *temporary);
    } else if (fstat(fd.get(), &held) != 0) {
      failure = SystemError::FromErrno("fstat", *temporary);
    }
    if (failure) {
      unlink(temporary->c_str());
      return *failure;
    }
    if (held.st_nlink > 0 && stat(temporary->c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
      return fd;
    }
  }
  return SystemError{"open", *temporary, EEXIST};
}

// Removes the temporary files a killed writer left beside this path.
void RemoveStaleTemporaries(const TemporaryNames& names) {
  DIR* raw = opendir(names.folder.c_str());
  if (raw == nullptr) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(raw, closedir);
  while (const dirent* entry = readdir(folder.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(names.prefix) || name.size() != names.prefix.size() + kRandomSuffixLength) continue;
    const std::string path = names.folder + std::string(name);
    const UniqueFd fd(RetryOnEintr([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); }));
    struct stat held {};
    if (!fd || fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    // Unlinked while locked, so that a writer that locks it next sees it gone.
    if (RetryOnEintr([&] { return flock(fd.get(), LOCK_EX | LOCK_NB); }) == 0) unlink(path.c_str());
  }
}

// OpenRegularFile for a reader: one log line for what is there but is no
// regular file, so that a FIFO or a device left where a file belongs shows.
Result<UniqueFd> OpenForReading(const std::string& path, struct stat* info) {
  Result<UniqueFd> opened = OpenRegularFile(path, O_RDONLY, 0, info);
  if (!opened && opened.error().call == "fstat" && opened.error().error == EINVAL) {
    if (const std::optional<std::string> kind = NonRegularKind(path)) {
      NSLog(StringWithFormat("Skipped %@: it is %@, not a regular file", {path, *kind}));
    }
  }
  return opened;
}

}  // namespace

std::optional<std::string> NonRegularKind(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return std::nullopt;
  if (S_ISFIFO(status.st_mode)) return "a FIFO";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (S_ISCHR(status.st_mode)) return "a character device";
  if (S_ISBLK(status.st_mode)) return "a block device";
  if (S_ISDIR(status.st_mode)) return "a folder";
  return "no regular file";
}

Result<UniqueFd> OpenRegularFile(const std::string& path, int flags, mode_t mode, struct stat* info) {
  // Opening a FIFO for reading would wait for a writer, and a device may do
  // anything on open: nothing waits, and nothing becomes our terminal.
  const int raw = RetryOnEintr([&] { return open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode); });
  if (raw < 0) return SystemError::FromErrno("open", path);
  UniqueFd fd(raw);
  struct stat status {};
  if (fstat(fd.get(), &status) != 0) return SystemError::FromErrno("fstat", path);
  if (!S_ISREG(status.st_mode)) return SystemError{"fstat", path, EINVAL};
  const int status_flags = fcntl(fd.get(), F_GETFL);
  if (status_flags < 0 || fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    return SystemError::FromErrno("fcntl", path);
  }
  if (info != nullptr) *info = status;
  return fd;
}

Result<std::string> ReadWholeFile(const std::string& path, std::size_t max_size, struct stat* info) {
  Result<UniqueFd> opened = OpenForReading(path, info);
  if (!opened) return opened.error();
  const UniqueFd fd = std::move(*opened);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = RetryOnEintr([&] { return read(fd.get(), buffer, sizeof buffer); });
    if (n < 0) return SystemError::FromErrno("read", path);
    if (n == 0) return bytes;
    if (bytes.size() + static_cast<size_t>(n) > max_size) return SystemError{"read", path, EFBIG};
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

Result<std::string> ReadFileStart(const std::string& path, std::size_t size) {
  Result<UniqueFd> opened = OpenForReading(path, nullptr);
  if (!opened) return opened.error();
  const UniqueFd fd = std::move(*opened);
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = RetryOnEintr([&] { return read(fd.get(), bytes.data() + got, size - got); });
    if (n < 0) return SystemError::FromErrno("read", path);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

Result<StagedFile> StagedFile::Write(const std::string& path, std::string_view bytes, std::optional<mode_t> mode) {
  // Only a regular file's bits are kept: a link's are its target's.
  struct stat old {};
  if (!mode && lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
  const TemporaryNames names = TemporaryNamesFor(path);
  RemoveStaleTemporaries(names);
  std::string temporary;
  Result<UniqueFd> created = CreateLockedTemporary(names, &temporary);
  if (!created) return created.error();
  UniqueFd fd = std::move(*created);
  std::optional<SystemError> failure;
  if (const Status written = WriteAll(fd.get(), bytes); !written) {
    failure = SystemError{"write", temporary, written.error().error};
  } else if (mode && fchmod(fd.get(), *mode) != 0) {
    failure = SystemError::FromErrno("fchmod", temporary);
  } else if (RetryOnEintr([&] { return fsync(fd.get()); }) != 0) {
    failure = SystemError::FromErrno("fsync", temporary);
  }
  if (failure) {
    unlink(temporary.c_str());
    return *failure;
  }
  return StagedFile(path, std::move(temporary), std::move(fd));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::exchange(other.temporary_, {})), fd_(std::move(other.fd_)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    temporary_ = std::exchange(other.temporary_, {});
    fd_ = std::move(other.fd_);
  }
  return *this;
}

StagedFile::~StagedFile() { Discard(); }

void StagedFile::Discard() {
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  fd_.reset();
}

Status StagedFile::Commit() {
  const std::string temporary = std::exchange(temporary_, {});
  if (rename(temporary.c_str(), path_.c_str()) != 0) {
    const SystemError failure = SystemError::FromErrno("rename", path_);
    unlink(temporary.c_str());
    fd_.reset();
    return failure;
  }
  fd_.reset();
  return {};
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes, std::optional<mode_t> mode) {
  Result<StagedFile> staged = StagedFile::Write(path, bytes, mode);
  if (!staged) return staged.error();
  return staged->Commit();
}

}  // namespace vantrel

#include "platform/payload.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/strings.h"
#include "platform/eintr.h"
#include "platform/fd_io.h"
#include "platform/memfd.h"
#include "platform/payload_memory.h"

namespace vantrel {
namespace {

constexpr size_t kPiece = 64 * 1024;
// What one sendfile or splice call is asked to move.
constexpr size_t kKernelChunk = size_t{1} << 20;

// Calls `take` on the file's bytes [from, size) in pieces through one buffer
// on the stack. false with errno set on a read error, or EIO when the file
// ended early; `take` returning false stops there with true.
template <typename Take>
bool ReadPieces(int fd, size_t from, size_t size, Take take) {
  char buffer[kPiece];
  for (size_t offset = from; offset < size;) {
    const size_t want = std::min(kPiece, size - offset);
    const ssize_t n = RetryOnEintr([&] { return pread(fd, buffer, want, static_cast<off_t>(offset)); });
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    if (!take(std::string_view(buffer, static_cast<size_t>(n)))) return true;
    offset += static_cast<size_t>(n);
  }
  return true;
}

// A pipe or terminal copied into a memfd: splice moves pipe pages without a
// user buffer; anything splice refuses is copied through one.
bool CopyStreamInto(int from, int memfd) {
  for (;;) {
    const ssize_t n = RetryOnEintr([&] { return splice(from, nullptr, memfd, nullptr, kKernelChunk, SPLICE_F_MOVE); });
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno != EINVAL) return false;
    char buffer[kPiece];
    for (;;) {
      const ssize_t got = RetryOnEintr([&] { return read(from, buffer, sizeof buffer); });
      if (got <= 0) return got == 0;
      if (!WriteAll(memfd, std::string_view(buffer, static_cast<size_t>(got)))) return false;
    }
  }
}

}  // namespace

Payload Payload::InFile(UniqueFd fd, size_t size) {
  Payload payload;
  payload.file_ = std::move(fd);
  payload.size_ = size;
  return payload;
}

std::optional<Payload> Payload::ReadFrom(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  // A regular file read from its start is passed as it is; one that a reader
  // before us has partly read gives only the rest, as it would to a filter.
  if (S_ISREG(status.st_mode) && lseek(fd, 0, SEEK_CUR) == 0) {
    UniqueFd own(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!own) return std::nullopt;
    lseek(fd, 0, SEEK_END);
    return InFile(std::move(own), static_cast<size_t>(status.st_size));
  }
  std::optional<UniqueFd> memfd = MakeMemfd();
  if (!memfd || !CopyStreamInto(fd, memfd->get()) || !SealMemfd(memfd->get())) return std::nullopt;
  if (fstat(memfd->get(), &status) != 0) return std::nullopt;
  return InFile(std::move(*memfd), static_cast<size_t>(status.st_size));
}

std::optional<std::string_view> Payload::bytes() const {
  if (!file_) return memory_;
  if (!loaded_) {
    std::string bytes;
    ReserveForPayload(bytes, size_);
    if (!ReadPieces(file_.get(), 0, size_, [&](std::string_view piece) {
          bytes.append(piece);
          return true;
        })) {
      return std::nullopt;
    }
    loaded_ = std::move(bytes);
  }
  return *loaded_;
}

bool Payload::isValidUtf8() const {
  if (!file_) return IsValidUtf8(memory_);
  if (loaded_) return IsValidUtf8(*loaded_);
  Utf8Checker checker;
  return ReadPieces(file_.get(), 0, size_, [&](std::string_view piece) { return checker.Add(piece); }) &&
         checker.Finish();
}

bool Payload::writeTo(int out) const {
  if (!file_) return WriteAll(out, memory_);
  off_t offset = 0;
  while (static_cast<size_t>(offset) < size_) {
    const size_t left = size_ - static_cast<size_t>(offset);
    const ssize_t n =
        RetryOnEintr([&] { return sendfile(out, file_.get(), &offset, std::min(left, kKernelChunk)); });
    if (n > 0) continue;
    if (n == 0) {
      errno = EIO;  // the file ended before its size
      return false;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A target sendfile cannot write to: the rest through a buffer.
    bool written = true;
    return ReadPieces(file_.get(), static_cast<size_t>(offset), size_,
                      [&](std::string_view piece) { return written = WriteAll(out, piece); }) &&
           written;
  }
  return true;
}

bool Payload::isSealed() const {
  constexpr int kFixed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  const int seals = file_ ? fcntl(file_.get(), F_GET_SEALS) : -1;
  return seals >= 0 && (seals & kFixed) == kFixed;
}

std::optional<UniqueFd> Payload::openForReading() const {
  if (!file_) {
    errno = EBADF;
    return std::nullopt;
  }
  // A new open file description: its own offset at 0, read-only, whatever
  // the one we were handed allows or where it stands.
  const std::string path = "/proc/self/fd/" + std::to_string(file_.get());
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return fd;
}

bool operator==(const Payload& payload, std::string_view bytes) {
  const std::optional<std::string_view> held = payload.bytes();
  return held && *held == bytes;
}

}  // namespace vantrel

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
// on the stack. The error is pread's, or EIO when the file ended early;
// `take` returning false stops there without one.
template <typename Take>
Status ReadPieces(int fd, size_t from, size_t size, Take take) {
  char buffer[kPiece];
  for (size_t offset = from; offset < size;) {
    const size_t want = std::min(kPiece, size - offset);
    const ssize_t n = RetryOnEintr([&] { return pread(fd, buffer, want, static_cast<off_t>(offset)); });
    if (n < 0) return SystemError::FromErrno("pread");
    if (n == 0) return SystemError{"pread", "", EIO};
    if (!take(std::string_view(buffer, static_cast<size_t>(n)))) return {};
    offset += static_cast<size_t>(n);
  }
  return {};
}

// A pipe or terminal copied into a memfd: splice moves pipe pages without a
// user buffer; anything splice refuses is copied through one.
Status CopyStreamInto(int from, int memfd) {
  for (;;) {
    const ssize_t n = RetryOnEintr([&] { return splice(from, nullptr, memfd, nullptr, kKernelChunk, SPLICE_F_MOVE); });
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno != EINVAL) return SystemError::FromErrno("splice");
    char buffer[kPiece];
    for (;;) {
      const ssize_t got = RetryOnEintr([&] { return read(from, buffer, sizeof buffer); });
      if (got == 0) return {};
      if (got < 0) return SystemError::FromErrno("read");
      if (Status written = WriteAll(memfd, std::string_view(buffer, static_cast<size_t>(got))); !written) {
        return written;
      }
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

Result<Payload> Payload::ReadFrom(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return SystemError::FromErrno("fstat");
  // A regular file read from its start is passed as it is; one that a reader
  // before us has partly read gives only the rest, as it would to a filter.
  if (S_ISREG(status.st_mode) && lseek(fd, 0, SEEK_CUR) == 0) {
    UniqueFd own(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!own) return SystemError::FromErrno("fcntl");
    lseek(fd, 0, SEEK_END);
    return InFile(std::move(own), static_cast<size_t>(status.st_size));
  }
  Result<UniqueFd> memfd = MakeMemfd();
  if (!memfd) return memfd.error();
  if (Status copied = CopyStreamInto(fd, memfd->get()); !copied) return copied.error();
  if (Status sealed = SealMemfd(memfd->get()); !sealed) return sealed.error();
  if (fstat(memfd->get(), &status) != 0) return SystemError::FromErrno("fstat");
  return InFile(std::move(*memfd), static_cast<size_t>(status.st_size));
}

Result<std::string_view> Payload::Bytes() const {
  if (!file_) return std::string_view(memory_);
  if (!loaded_) {
    std::string bytes;
    ReserveForPayload(bytes, size_);
    const Status read = ReadPieces(file_.get(), 0, size_, [&](std::string_view piece) {
      bytes.append(piece);
      return true;
    });
    if (!read) return read.error();
    loaded_ = std::move(bytes);
  }
  return std::string_view(*loaded_);
}

Result<bool> Payload::IsValidUtf8() const {
  if (!file_) return vantrel::IsValidUtf8(memory_);
  if (loaded_) return vantrel::IsValidUtf8(*loaded_);
  Utf8Checker checker;
  bool valid = true;
  const Status read =
      ReadPieces(file_.get(), 0, size_, [&](std::string_view piece) { return valid = checker.Add(piece); });
  if (!read) return read.error();
  return valid && checker.Finish();
}

Status Payload::WriteTo(int out) const {
  if (!file_) return WriteAll(out, memory_);
  off_t offset = 0;
  while (static_cast<size_t>(offset) < size_) {
    const size_t left = size_ - static_cast<size_t>(offset);
    const ssize_t n =
        RetryOnEintr([&] { return sendfile(out, file_.get(), &offset, std::min(left, kKernelChunk)); });
    if (n > 0) continue;
    if (n == 0) return SystemError{"sendfile", "", EIO};  // the file ended before its size
    if (errno != EINVAL && errno != ENOSYS) return SystemError::FromErrno("sendfile");
    // A target sendfile cannot write to: the rest through a buffer.
    Status written;
    const Status read = ReadPieces(file_.get(), static_cast<size_t>(offset), size_, [&](std::string_view piece) {
      written = WriteAll(out, piece);
      return written.ok();
    });
    return read ? written : read;
  }
  return {};
}

bool Payload::IsSealed() const {
  constexpr int kFixed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  const int seals = file_ ? fcntl(file_.get(), F_GET_SEALS) : -1;
  return seals >= 0 && (seals & kFixed) == kFixed;
}

Result<UniqueFd> Payload::OpenForReading() const {
  if (!file_) return SystemError{"open", "", EBADF};
  // A new open file description: its own offset at 0, read-only, whatever
  // the one we were handed allows or where it stands.
  const std::string path = "/proc/self/fd/" + std::to_string(file_.get());
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return SystemError::FromErrno("open", path);
  return fd;
}

bool operator==(const Payload& payload, std::string_view bytes) {
  const Result<std::string_view> held = payload.Bytes();
  return held && *held == bytes;
}

}  // namespace vantrel

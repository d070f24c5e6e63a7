// The bytes a request carries in or out: in memory, or in a file (a memfd,
// or the requester's own regular file) passed along as it is, so that a
// selection of many megabytes never goes through a process's memory whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace vantrel {

class Payload {
 public:
  Payload() = default;
  explicit Payload(std::string bytes) : memory_(std::move(bytes)), size_(memory_.size()) {}
  // The first `size` bytes of the regular file open on `fd`, counted from
  // offset 0 whatever the descriptor's own offset is.
  static Payload InFile(UniqueFd fd, size_t size);
  // Whatever `fd` yields from where it stands to its end, which it is left
  // at: a regular file still at its start is taken as it is (a duplicate of
  // the descriptor); anything else is moved into a sealed memfd in the
  // kernel where it can be. The error names the call that failed.
  static Result<Payload> ReadFrom(int fd);

  Payload(Payload&&) noexcept = default;
  Payload& operator=(Payload&&) noexcept = default;

  size_t size() const { return size_; }
  // The file holding the bytes; -1 when they are in memory.
  int fd() const { return file_.get(); }

  // Every byte in memory; a file is read in on the first call. The error is
  // pread's, or ("pread", "", EIO) for a file shorter than its size.
  Result<std::string_view> Bytes() const;
  // Whether the bytes are well-formed UTF-8; a file is checked in pieces,
  // never held whole. The error is that of a file that cannot be read.
  Result<bool> IsValidUtf8() const;
  // Writes every byte to `out`, from a file in the kernel (no copy through
  // this process). The error names the call (sendfile, write, pread) that
  // failed when `out` stops taking them or the file cannot be read.
  Status WriteTo(int out) const;
  // Whether the file can no longer change (a memfd sealed against writes,
  // growing and shrinking): a reader may then be given the file itself.
  bool IsSealed() const;
  // A read-only descriptor of its own at offset 0 on the same file, for a
  // child's stdin. The error is open's, or ("open", "", EBADF) for bytes in
  // memory.
  Result<UniqueFd> OpenForReading() const;

 private:
  std::string memory_;
  UniqueFd file_;
  size_t size_ = 0;
  mutable std::optional<std::string> loaded_;  // a file's bytes, once asked for
};

// Whether `payload` holds exactly `bytes` (a file is read in for it).
bool operator==(const Payload& payload, std::string_view bytes);

}  // namespace vantrel

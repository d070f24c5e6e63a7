#include "platform/memfd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/eintr.h"
#include "platform/fd_io.h"
#include "platform/payload_memory.h"

namespace vantrel {

Result<UniqueFd> MakeMemfd() {
  UniqueFd fd(memfd_create("vantrel-pasteboard", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return SystemError::FromErrno("memfd_create");
  return fd;
}

Status SealMemfd(int fd) {
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return SystemError::FromErrno("fcntl");
  }
  return {};
}

Result<UniqueFd> MakeSealedMemfd(std::string_view bytes) {
  Result<UniqueFd> fd = MakeMemfd();
  if (!fd) return fd;
  if (Status written = WriteAll(fd->get(), bytes); !written) return written.error();
  if (Status sealed = SealMemfd(fd->get()); !sealed) return sealed.error();
  return fd;
}

Result<std::string> ReadFileFromStart(int fd, size_t max_bytes) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return SystemError::FromErrno("fstat");
  const size_t size = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
  if (size > max_bytes) return SystemError{"read", "", E2BIG};
  // Room for one byte past the limit tells a file that grew past it.
  const size_t room = max_bytes < SIZE_MAX ? max_bytes + 1 : SIZE_MAX;
  std::string bytes;
  // The size is only a hint: a file that grows meanwhile is read to its end.
  // One byte more lets the read that finds the end need no reallocation.
  if (size > 0) ReserveForPayload(bytes, size + 1);
  bytes.resize(size > 0 ? size + 1 : std::min<size_t>(65536, room));
  size_t filled = 0;
  for (;;) {
    if (filled > max_bytes) return SystemError{"read", "", E2BIG};
    if (filled == bytes.size()) bytes.resize(std::min(bytes.size() + 65536, room));
    const ssize_t n = RetryOnEintr(
        [&] { return pread(fd, bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled)); });
    if (n < 0) return SystemError::FromErrno("pread");
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace vantrel

#include "platform/fd_io.h"

#include <unistd.h>

#include "platform/eintr.h"

namespace vantrel {

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = RetryOnEintr([&] { return write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return SystemError::FromErrno("write");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace vantrel

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel {

void UniqueFd::reset(int fd) {
  // close is not retried on EINTR: Linux has released the descriptor by then,
  // and a second close could hit one another thread has just opened.
  // errno is kept so that a caller can still report the call that failed
  // while its descriptors are being dropped.
  if (fd_ >= 0) {
    const int saved = errno;
    close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

Result<Pipe> MakePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return SystemError::FromErrno("pipe2");
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace vantrel

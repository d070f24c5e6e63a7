#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "commands.h"

namespace vantrel::tool {

void PrintError(const std::string& message) { std::fprintf(stderr, "vantrel: %s\n", message.c_str()); }

bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace vantrel::tool

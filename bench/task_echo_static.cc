// Copies standard input to standard output. Linked statically, so starting it
// costs no dynamic loading: what remains is the runner's own overhead.
#include <unistd.h>

#include <cerrno>

int main() {
  static char buffer[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(STDOUT_FILENO, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return 1;
      done += w;
    }
  }
}

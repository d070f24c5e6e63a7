#include "platform/zenity.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/file_manager.h"
#include "platform/log.h"
#include "platform/spawn.h"

namespace vantrel::zenity {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Only absolute PATH entries are searched: an empty or relative entry would
// start whatever "zenity" lies in the current folder.
std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string entries = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= entries.size()) {
    size_t end = entries.find(':', start);
    if (end == std::string::npos) end = entries.size();
    const std::string folder = entries.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = StringByAppendingPathComponent(folder, name);
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

bool WriteWithoutBlocking(int fd, std::string_view bytes) {
  if (fcntl(fd, F_SETFL, O_NONBLOCK) != 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> FindUsableZenity() {
  if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
    NSLog("Cannot show a dialog: neither DISPLAY nor WAYLAND_DISPLAY is set");
    return std::nullopt;
  }
  auto zenity = FindOnPath("zenity");
  if (!zenity) NSLog("Cannot show a dialog: zenity is not on the PATH");
  return zenity;
}

std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<Window> Window::Open(const std::string& program, const std::vector<std::string>& arguments,
                                   std::string_view input) {
  auto input_pipe = MakePipe();
  auto output_pipe = MakePipe();
  if (!input_pipe || !output_pipe) {
    NSLog("Cannot start " + program + ": pipe: " + std::strerror(errno));
    return std::nullopt;
  }
  // Filled before the start, so no write can block or meet a reader gone.
  if (!WriteWithoutBlocking(input_pipe->write_end.get(), input)) {
    NSLog("Cannot start " + program + ": its input does not fit in a pipe");
    return std::nullopt;
  }
  input_pipe->write_end.reset();

  // GTK's warnings would otherwise fill the service's log.
  const UniqueFd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
  const Spawned spawned = Spawn({.program = program,
                                 .arguments = arguments,
                                 .environment = std::nullopt,
                                 .stdin_fd = input_pipe->read_end.get(),
                                 .stdout_fd = output_pipe->write_end.get(),
                                 .stderr_fd = null.get()});
  if (spawned.error != 0) {
    NSLog("Cannot start " + program + ": " + std::strerror(spawned.error));
    return std::nullopt;
  }
  return Window(spawned.pid, std::move(output_pipe->read_end));
}

Window::Window(Window&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)), collected_(std::move(other.collected_)) {}

Window& Window::operator=(Window&& other) noexcept {
  if (this != &other) {
    close();
    pid_ = std::exchange(other.pid_, -1);
    output_ = std::move(other.output_);
    collected_ = std::move(other.collected_);
  }
  return *this;
}

Window::~Window() { close(); }

void Window::close() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  WaitForChild(pid_, nullptr, 0);
  pid_ = -1;
}

std::optional<Exit> Window::waitForExit(double timeout_seconds) {
  if (pid_ < 0) return std::nullopt;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(timeout_seconds < 0 ? 0 : timeout_seconds));
  // zenity closes its standard output only as it ends.
  while (output_) {
    int wait_ms = -1;
    if (timeout_seconds >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      wait_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    pollfd entry{output_.get(), POLLIN, 0};
    const int ready = poll(&entry, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;  // the deadline is checked above
    char buffer[4096];
    const ssize_t n = ready < 0 ? -1 : read(output_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_.reset();
      break;
    }
    collected_.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  const pid_t reaped = WaitForChild(pid_, &status, 0);
  pid_ = -1;
  Exit exit;
  exit.output = std::move(collected_);
  if (reaped >= 0 && WIFEXITED(status)) exit.status = WEXITSTATUS(status);
  return exit;
}

}  // namespace vantrel::zenity

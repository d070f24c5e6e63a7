#include "applescript/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/spawn.h"
#include "platform/unique_fd.h"

namespace vantrel::applescript {
namespace {

ScriptError SystemError(const char* call) {
  return MakeError(kErrorDefault, std::string(call) + ": " + std::strerror(errno));
}

// Reads both pipes to end of file, whichever has something, so that neither
// can fill and stall the command.
void DrainBoth(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (WaitForChild(pid, &status, 0) < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);  // as the shell reports a command killed by a signal
}

std::string WithoutFinalLineFeed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

Result<Text> DoShellScript(const std::string& command, LineEndings line_endings) {
  std::optional<Pipe> out = MakePipe();
  std::optional<Pipe> err = MakePipe();
  if (!out || !err) return SystemError("pipe2");

  const UniqueFd null(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null) return SystemError("open /dev/null");
  const Spawned spawned = Spawn({.program = "/bin/sh",
                                 .arguments = {"-c", command},
                                 .environment = std::nullopt,
                                 .stdin_fd = null.get(),
                                 .stdout_fd = out->write_end.get(),
                                 .stderr_fd = err->write_end.get()});
  if (spawned.error != 0) {
    errno = spawned.error;
    return SystemError("posix_spawn /bin/sh");
  }
  out->write_end.reset();
  err->write_end.reset();

  std::string output;
  std::string error_output;
  DrainBoth(out->read_end.get(), err->read_end.get(), &output, &error_output);
  const int status = WaitForExit(spawned.pid);

  if (status != 0) {
    std::string message = ReplaceInvalidUtf8(WithoutFinalLineFeed(std::move(error_output)));
    if (message.empty()) message = "The command exited with a non-zero status.";
    return MakeError(status, std::move(message));
  }
  std::string text = ReplaceInvalidUtf8(WithoutFinalLineFeed(std::move(output)));
  if (line_endings == LineEndings::kAlter) {
    for (char& c : text) {
      if (c == '\n') c = '\r';
    }
  }
  return Text(std::move(text));
}

}  // namespace vantrel::applescript

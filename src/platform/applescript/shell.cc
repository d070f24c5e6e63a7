#include "platform/applescript/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/unique_fd.h"

extern char** environ;

namespace vantrel::applescript {
namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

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
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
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

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(setup.actions(), out->write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(setup.actions(), err->write_end.get(), STDERR_FILENO);
  // Descriptors some library opened without O_CLOEXEC must not reach the command either.
  posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(setup.attributes(), &all);
  posix_spawnattr_setsigmask(setup.attributes(), &none);
  posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, "/bin/sh", setup.actions(), setup.attributes(), const_cast<char**>(argv), environ);
  if (spawned != 0) {
    errno = spawned;
    return SystemError("posix_spawn /bin/sh");
  }
  out->write_end.reset();
  err->write_end.reset();

  std::string output;
  std::string error_output;
  DrainBoth(out->read_end.get(), err->read_end.get(), &output, &error_output);
  const int status = WaitForExit(pid);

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

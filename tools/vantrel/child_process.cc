#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace vantrel::tool {
namespace {

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<ChildRun> RunChild(const std::vector<std::string>& argv, const std::optional<std::string>& input,
                                 ChildOutput output, std::string* error) {
  std::optional<Pipe> to_child, from_child;
  const bool capture = output == ChildOutput::kCapture || output == ChildOutput::kCaptureErrors;
  if ((input && !(to_child = MakePipe())) || (capture && !(from_child = MakePipe()))) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  // Every descriptor of ours is close-on-exec; the child gets 0, 1 and 2 only.
  SpawnActions actions;
  if (to_child) {
    posix_spawn_file_actions_adddup2(actions.get(), to_child->read_end.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  }
  if (from_child) {
    const int target = output == ChildOutput::kCapture ? 1 : 2;
    posix_spawn_file_actions_adddup2(actions.get(), from_child->write_end.get(), target);
  }
  if (output == ChildOutput::kDiscard) {
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> args;
  for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
  if (spawned != 0) {
    *error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    return std::nullopt;
  }
  ChildRun run;
  if (to_child) {
    to_child->read_end.reset();
    WriteAll(to_child->write_end.get(), *input);  // a child that stops reading just gets less
    to_child->write_end.reset();
  }
  if (from_child) {
    from_child->write_end.reset();
    (output == ChildOutput::kCapture ? run.output : run.errors) = ReadToEnd(from_child->read_end.get());
  }
  run.exit_status = WaitForExit(pid);
  return run;
}

bool IsOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace vantrel::tool

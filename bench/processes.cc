#include "processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/eintr.h"

namespace vantrel::bench {
namespace {

int DevNull() {
  static const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  return fd;
}

}  // namespace

pid_t StartProgram(const std::vector<std::string>& argv, Redirects redirects) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, redirects.stdin_fd >= 0 ? redirects.stdin_fd : DevNull(), 0);
  posix_spawn_file_actions_adddup2(&actions, redirects.stdout_fd >= 0 ? redirects.stdout_fd : DevNull(), 1);
  posix_spawn_file_actions_adddup2(&actions, redirects.stderr_fd >= 0 ? redirects.stderr_fd : DevNull(), 2);
  std::vector<char*> args;
  for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "bench: cannot start %s\n", args[0]);
    std::abort();
  }
  return pid;
}

void AwaitSuccess(pid_t pid, rusage* usage) {
  int status = 0;
  rusage ignored{};
  RetryOnEintr([&] { return wait4(pid, &status, 0, usage != nullptr ? usage : &ignored); });
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: process %d failed (status %d)\n", static_cast<int>(pid), status);
    std::abort();
  }
}

}  // namespace vantrel::bench

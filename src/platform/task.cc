#include "platform/task.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/platform_exception.h"
#include "platform/spawn.h"
#include "base/strings.h"
#include "platform/unique_fd.h"

namespace vantrel {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

[[noreturn]] void ThrowLaunchFailure(const std::string& path, const char* call, int error) {
  throw PlatformException("NSInvalidArgumentException",
                          StringWithFormat("launch path not accessible: %@ (%@: %@)",
                                           {path, call, std::strerror(error)}));
}

[[noreturn]] void ThrowExchangeFailure(const char* call, int error) {
  throw PlatformException("NSFileHandleOperationException",
                          StringWithFormat("exchange with child failed: %@: %@", {call, std::strerror(error)}));
}

// The children this file started and has not collected yet. Only these are
// ever waited for, by pid: other code in the process may own children too.
class StartedChildren {
 public:
  static StartedChildren& Instance() {
    static StartedChildren children;
    return children;
  }

  void Add(pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
  }

  // Collects every one that has finished; never blocks.
  void ReapFinished() {
    std::lock_guard lock(mutex_);
    std::erase_if(pids_, [](pid_t pid) {
      const pid_t result = WaitForChild(pid, nullptr, WNOHANG);
      // 0: still running. Any error (ECHILD: someone else collected it) means
      // there is nothing left for us to wait for.
      return result != 0;
    });
  }

 private:
  std::mutex mutex_;
  std::vector<pid_t> pids_;
};

// Starts the program with no arguments and exactly the given environment.
pid_t Launch(const TaskSpec& task, int stdin_fd, int stdout_fd) {
  const Spawned spawned = Spawn({.program = task.launch_path,
                                 .arguments = {},
                                 .environment = task.environment,
                                 .stdin_fd = stdin_fd,
                                 .stdout_fd = stdout_fd,
                                 .stderr_fd = -1});
  if (spawned.error != 0) ThrowLaunchFailure(task.launch_path, "posix_spawn", spawned.error);
  return spawned.pid;
}

// Writes what the child will take without blocking. When the child stops
// reading (EPIPE: it closed its stdin or exited), the rest is dropped.
void WriteSome(UniqueFd& to_child, std::string_view input, size_t& written) {
  const ssize_t n = write(to_child.get(), input.data() + written, input.size() - written);
  if (n > 0) written += static_cast<size_t>(n);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n < 0 || written == input.size()) to_child.reset();
}

// Feeds the input while reading the output, so a child that answers before it
// has read everything, or never reads, cannot stall us. Ends at end of file on
// the output, whatever is left of the input.
std::string Exchange(UniqueFd to_child, std::string_view input, UniqueFd from_child) {
  size_t written = 0;
  if (input.empty()) to_child.reset();
  if (to_child && fcntl(to_child.get(), F_SETFL, O_NONBLOCK) != 0) ThrowExchangeFailure("fcntl", errno);

  std::string output;
  // Most text services answer with about as much as they were given; the
  // room costs nothing until it is written, and saves regrowing a large answer.
  output.reserve(input.size());
  // On the stack: a fresh heap block per call would cost its page faults again
  // each time, which is most of a small exchange.
  char buffer[kReadChunk];
  for (;;) {
    pollfd fds[2] = {{from_child.get(), POLLIN, 0}, {to_child.get(), POLLOUT, 0}};
    const nfds_t count = to_child ? 2 : 1;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      ThrowExchangeFailure("poll", errno);
    }
    if (count == 2 && fds[1].revents != 0) WriteSome(to_child, input, written);
    if (fds[0].revents == 0) continue;
    const ssize_t n = read(from_child.get(), buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return output;
    } else if (errno != EINTR && errno != EAGAIN) {
      ThrowExchangeFailure("read", errno);
    }
  }
}

}  // namespace

std::string RunTask(const TaskSpec& task) {
  StartedChildren& children = StartedChildren::Instance();
  children.ReapFinished();

  std::optional<Pipe> output = MakePipe();
  if (!output) ThrowLaunchFailure(task.launch_path, "pipe2", errno);
  std::optional<Pipe> input;
  if (task.input) {
    input = MakePipe();
    if (!input) ThrowLaunchFailure(task.launch_path, "pipe2", errno);
  }

  const pid_t pid = Launch(task, input ? input->read_end.get() : -1, output->write_end.get());
  children.Add(pid);
  // Our copies of the child's ends go now: end of file on the output must
  // come as soon as the child (and whatever it started) lets go of it.
  output->write_end.reset();
  UniqueFd to_child;
  if (input) {
    input->read_end.reset();
    to_child = std::move(input->write_end);
  }

  const std::string_view bytes = task.input.value_or(std::string_view());
  std::string answer = Exchange(std::move(to_child), bytes, std::move(output->read_end));
  children.ReapFinished();
  return answer;
}

}  // namespace vantrel

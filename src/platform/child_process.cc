#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/eintr.h"
#include "platform/spawn.h"

namespace vantrel {
namespace {

// Children whose handle went away while they still ran. Only these are ever
// waited for, by pid: other code in the process may own children too.
class Orphans {
 public:
  static Orphans& Instance() {
    static Orphans orphans;
    return orphans;
  }

  void Add(pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
  }

  // Collects every one that has ended; never blocks.
  void ReapEnded() {
    std::lock_guard lock(mutex_);
    std::erase_if(pids_, [](pid_t pid) {
      // 0: still running. An error (ECHILD) leaves nothing to wait for.
      return RetryOnEintr([pid] { return waitpid(pid, nullptr, WNOHANG); }) != 0;
    });
  }

 private:
  std::mutex mutex_;  // guards pids_
  std::vector<pid_t> pids_;
};

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

ChildExit ExitFromStatus(int status) {
  if (WIFSIGNALED(status)) return {ChildExit::How::kSignalled, WTERMSIG(status)};
  return {ChildExit::How::kExited, WEXITSTATUS(status)};
}

// A pipe for a child's stream, the error naming the program it was for.
Status MakePipeInto(std::optional<Pipe>* pipe, const std::string& program) {
  Result<Pipe> made = MakePipe();
  if (!made) return SystemError{made.error().call, program, made.error().error};
  pipe->emplace(std::move(*made));
  return {};
}

}  // namespace

std::optional<std::string> FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string entries = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= entries.size();) {
    size_t end = entries.find(':', start);
    if (end == std::string::npos) end = entries.size();
    const std::string folder = entries.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

ChildOptions RequestChildOptions(std::string program, StopConditions stop) {
  ChildOptions options;
  options.program = std::move(program);
  options.group = ProcessGroup::kOwn;
  options.stop = std::move(stop);
  return options;
}

Result<Child> Child::Start(const ChildOptions& options) {
  Orphans::Instance().ReapEnded();
  const std::optional<std::string> program = FindOnPath(options.program);
  if (!program) return SystemError{"PATH search for", options.program, ENOENT};
  StandardStreams streams;
  // The child's ends of its pipes live only until the spawn: end of file on
  // a pipe must come as soon as the child (and what it started) lets go.
  std::optional<Pipe> input, output, errors;
  UniqueFd null_input, null_output;
  auto open_null = [](int flags) { return UniqueFd(open("/dev/null", flags | O_CLOEXEC)); };
  auto null_for_output = [&]() {
    if (!null_output) null_output = open_null(O_WRONLY);
    return null_output.get();
  };

  switch (options.input) {
    case ChildInput::kNothing:
      if (!(null_input = open_null(O_RDONLY))) return SystemError::FromErrno("open", "/dev/null");
      streams.input = null_input.get();
      break;
    case ChildInput::kInherited: break;
    case ChildInput::kBytes:
    case ChildInput::kFileRange:
      if (Status made = MakePipeInto(&input, *program); !made) return made.error();
      streams.input = input->read_end.get();
      // As for a moved stdout: a megabyte per splice, when the quota allows.
      if (options.input == ChildInput::kFileRange) fcntl(input->write_end.get(), F_SETPIPE_SZ, 1 << 20);
      break;
    case ChildInput::kDescriptor: streams.input = options.input_fd; break;
  }
  switch (options.output) {
    case ChildOutput::kCaptured:
    case ChildOutput::kMovedToFile:
      if (Status made = MakePipeInto(&output, *program); !made) return made.error();
      streams.output = output->write_end.get();
      // A larger pipe lets one splice move a megabyte where the default
      // moves 64 KiB, with one wakeup of each side instead of sixteen.
      // Advice only: past the user's pipe quota the default stays.
      if (options.output == ChildOutput::kMovedToFile) fcntl(output->read_end.get(), F_SETPIPE_SZ, 1 << 20);
      break;
    case ChildOutput::kDiscarded:
      if ((streams.output = null_for_output()) < 0) return SystemError::FromErrno("open", "/dev/null");
      break;
    case ChildOutput::kInherited: break;
    case ChildOutput::kDescriptor: streams.output = options.output_fd; break;
  }
  switch (options.errors) {
    case ChildErrors::kInherited: break;
    case ChildErrors::kCapturedTail:
      if (Status made = MakePipeInto(&errors, *program); !made) return made.error();
      streams.errors = errors->write_end.get();
      break;
    case ChildErrors::kDiscarded:
      if ((streams.errors = null_for_output()) < 0) return SystemError::FromErrno("open", "/dev/null");
      break;
  }

  const Result<pid_t> spawned = Spawn(*program, options, streams);
  if (!spawned) return spawned.error();
  Child child;
  child.pid_ = *spawned;
  child.group_ = options.group;
  // Close-on-exec by default; readable once the child has ended. (glibc
  // 2.36's header declares pidfd_open without C linkage, so the raw call.)
  child.pidfd_ = UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, *spawned, 0)));
  if (!child.pidfd_) {
    const SystemError error = SystemError::FromErrno("pidfd_open", *program);
    child.Signal(SIGKILL);
    child.Collect(0);
    return error;
  }
  if (input) child.to_child_ = std::move(input->write_end);
  if (output) child.from_stdout_ = std::move(output->read_end);
  if (errors) child.from_stderr_ = std::move(errors->read_end);
  child.input_ = options.input_bytes;
  child.input_size_ = options.input_bytes.size();
  if (options.input == ChildInput::kFileRange) {
    child.input_file_ = options.input_fd;
    child.input_size_ = options.input_size;
  }
  child.expected_output_size_ = options.expected_output_size;
  child.output_limit_ = options.output_limit;
  if (options.output == ChildOutput::kMovedToFile) child.output_file_ = options.output_fd;
  child.error_tail_limit_ = options.error_tail_limit;
  child.drains_errors_ = options.errors == ChildErrors::kCapturedTail;
  child.error_echo_ = options.error_echo;
  return child;
}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    Release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    group_ = other.group_;
    exit_ = std::exchange(other.exit_, std::nullopt);
    to_child_ = std::move(other.to_child_);
    from_stdout_ = std::move(other.from_stdout_);
    from_stderr_ = std::move(other.from_stderr_);
    input_ = other.input_;
    input_file_ = other.input_file_;
    input_size_ = other.input_size_;
    written_ = other.written_;
    expected_output_size_ = other.expected_output_size_;
    output_limit_ = other.output_limit_;
    output_taken_ = other.output_taken_;
    output_file_ = other.output_file_;
    error_tail_limit_ = other.error_tail_limit_;
    drains_errors_ = other.drains_errors_;
    error_echo_ = other.error_echo_;
  }
  return *this;
}

Child::~Child() { Release(); }

void Child::Release() {
  if (pid_ < 0) return;
  // Our pipe ends go first, so a child blocked on them sees the end.
  to_child_.reset();
  from_stdout_.reset();
  from_stderr_.reset();
  if (!exit_ && !Collect(WNOHANG)) Orphans::Instance().Add(pid_);
  pid_ = -1;
  pidfd_.reset();
  Orphans::Instance().ReapEnded();
}

bool Child::Collect(int options) {
  if (exit_) return true;
  int status = 0;
  const pid_t result = RetryOnEintr([&] { return waitpid(pid_, &status, options); });
  if (result == 0) return false;
  // An error (ECHILD: SIGCHLD ignored, the kernel collected it) tells nothing
  // of how it ended.
  exit_ = result == pid_ ? ExitFromStatus(status) : ChildExit{ChildExit::How::kExited, -1};
  return true;
}

std::optional<ChildExit> Child::Poll() {
  if (pid_ < 0) return exit_;
  Collect(WNOHANG);
  return exit_;
}

void Child::Signal(int signal) {
  // Once collected, the pid may already name another process.
  if (pid_ < 0 || exit_) return;
  kill(group_ == ProcessGroup::kOwn ? -pid_ : pid_, signal);
}

void Child::StopNow(std::string* error_tail) {
  // The input is over; stdout and stderr stay open through the grace, so a
  // helper that cleans up and says so is not ended by SIGPIPE for it.
  to_child_.reset();
  const pid_t group = pid_;
  const bool own_group = group_ == ProcessGroup::kOwn;
  Signal(SIGTERM);
  const auto kill_at = std::chrono::steady_clock::now() + kStopGrace;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(kill_at - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (exit_) {
      // The leader is collected; the kernel keeps the group's id from being
      // given out again while any member lives, so it still names only them.
      if (!own_group || kill(-group, 0) != 0) break;
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(20)));
      continue;
    }
    pollfd fds[2] = {{pidfd_.get(), POLLIN, 0}, {from_stderr_.get(), POLLIN, 0}};
    RetryOnEintr([&] { return ::poll(fds, from_stderr_ ? 2 : 1, static_cast<int>(left.count())); });
    if (from_stderr_ && fds[1].revents != 0 && !ReadErrors(buffer, error_tail)) from_stderr_.reset();
    if (fds[0].revents != 0) Collect(0);
  }
  if (own_group) {
    kill(-group, SIGKILL);
  } else {
    Signal(SIGKILL);
  }
  from_stdout_.reset();
  from_stderr_.reset();
  Collect(0);
}

ChildExit Child::Wait(const StopConditions& stop, Stopped* stopped) {
  Stopped why = Stopped::kNo;
  while (!exit_ && pid_ >= 0) {
    int timeout = -1;
    if (stop.deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*stop.deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        why = Stopped::kDeadlinePassed;
        StopNow(nullptr);
        break;
      }
      timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
    }
    pollfd fds[2] = {{pidfd_.get(), POLLIN, 0}, {stop.cancel_fd, POLLIN, 0}};
    const nfds_t count = stop.cancel_fd >= 0 ? 2 : 1;
    const int ready = RetryOnEintr([&] { return ::poll(fds, count, timeout); });
    if (ready < 0) {
      Collect(0);  // poll itself failed: nothing left but to block
    } else if (fds[0].revents != 0) {
      Collect(0);
    } else if (count == 2 && fds[1].revents != 0 && stop.should_stop && stop.should_stop()) {
      why = Stopped::kCancelled;
      StopNow(nullptr);
    }
  }
  if (stopped != nullptr) *stopped = why;
  return exit_.value_or(ChildExit{ChildExit::How::kExited, -1});
}

ChildRun RunChild(const ChildOptions& options) {
  ChildRun run;
  Result<Child> child = Child::Start(options);
  if (!child) {
    run.failure = child.error();
    return run;
  }
  run.exchanged = child->Exchange(options.stop);
  Stopped stopped = Stopped::kNo;
  run.exchanged.exit = child->Wait(options.stop, &stopped);
  if (run.exchanged.stopped == Stopped::kNo) run.exchanged.stopped = stopped;
  return run;
}

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

}  // namespace vantrel

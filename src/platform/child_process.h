// Every child process of the program: starting it, the exchange of its
// standard streams, stopping it, and collecting it.
//
// Threads: a Child belongs to the thread that uses it; FindOnPath and RunChild
// may be called from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace vantrel {

// kFileRange: the first `input_size` bytes of the file `input_fd` through a
// pipe, moved in the kernel (splice): a file that grows or holds more than
// its size says is read only so far.
enum class ChildInput { kNothing, kInherited, kBytes, kDescriptor, kFileRange };
// kMovedToFile: stdout is a pipe, as with kCaptured, and the exchange moves
// its bytes into `output_fd` in the kernel (splice), never through this
// process's memory.
enum class ChildOutput { kCaptured, kMovedToFile, kDiscarded, kInherited, kDescriptor };
// kCapturedTail: the exchange drains stderr until the child exits, keeping
// its last `error_tail_limit` bytes, so the child is never stopped for
// writing to it; kInherited passes ours straight through.
enum class ChildErrors { kInherited, kCapturedTail, kDiscarded };
// With ChildErrors::kCapturedTail: whether what is captured also goes on to
// our own standard error as it arrives (a log keeps it all).
enum class ErrorEcho { kNone, kToOurStderr };
// kOwn: the child leads a new process group, so that it and everything it
// starts are stopped together.
enum class ProcessGroup { kShared, kOwn };

// When the caller wants a running child stopped before it is done.
enum class AtDeadline {
  kStopChild,  // the child is stopped
  kReturn,     // the exchange returns and may be called again to go on
};

struct StopConditions {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  AtDeadline at_deadline = AtDeadline::kStopChild;  // for Child::Exchange
  // Polled for input next to the child's pipes; whenever it is readable,
  // `should_stop` is asked (and must consume what made it readable). -1: none.
  int cancel_fd = -1;
  std::function<bool()> should_stop;
};

// How long a stopped child has between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds kStopGrace{2000};
// How long stdout is still read once the child itself has exited: a
// background helper that keeps it open does not hold the exchange.
inline constexpr std::chrono::milliseconds kOutputLinger{1000};

struct ChildOptions {
  // A path, or a bare name searched with FindOnPath.
  std::string program;
  std::vector<std::string> arguments;  // argv[1...]; argv[0] is `program`
  // The child's whole environment; nullopt: ours.
  std::optional<std::map<std::string, std::string>> environment;

  ChildInput input = ChildInput::kNothing;  // kNothing: /dev/null
  std::string_view input_bytes;             // with kBytes; must outlive the exchange
  int input_fd = -1;                        // with kDescriptor or kFileRange; the caller keeps it
  size_t input_size = 0;                    // with kFileRange

  ChildOutput output = ChildOutput::kCaptured;
  int output_fd = -1;  // with kDescriptor or kMovedToFile; the caller keeps it
  // Room reserved for the captured output up front, so a large answer is not
  // grown and copied again and again.
  size_t expected_output_size = 0;
  // At most this many bytes are taken from stdout; the rest is read and
  // dropped, and Exchanged::output_cut says so.
  size_t output_limit = SIZE_MAX;

  ChildErrors errors = ChildErrors::kInherited;
  size_t error_tail_limit = 64 * 1024;  // the LAST this many bytes are kept
  ErrorEcho error_echo = ErrorEcho::kNone;

  ProcessGroup group = ProcessGroup::kShared;
  StopConditions stop;  // used by RunChild; Child::Exchange takes its own
};

// A child started for a request (a service's script, `do shell script`):
// it leads its own process group, so the request's stop reaches everything
// it started, and it stops under `stop`.
ChildOptions RequestChildOptions(std::string program, StopConditions stop);

struct ChildExit {
  enum class How { kExited, kSignalled };
  How how = How::kExited;
  int code = 0;  // the exit status, or the number of the signal that ended it
};

enum class Stopped { kNo, kDeadlinePassed, kCancelled };

// What an exchange gathered. When it was stopped, the child's process group
// (or the child alone, sharing ours) got SIGTERM and, kStopGrace later,
// SIGKILL if anything of it was left, and `exit` is set.
struct Exchanged {
  std::string output;      // with ChildOutput::kCaptured
  std::optional<SystemError> output_error;  // with kMovedToFile: what stopped the move; nullopt when it was whole
  bool output_cut = false;  // stdout went past ChildOptions::output_limit
  std::string error_tail;  // with ChildErrors::kCapturedTail
  Stopped stopped = Stopped::kNo;
  std::optional<ChildExit> exit;  // set when the child is known to have ended
};

// One started child. Moving transfers it; destruction never blocks: a child
// that has ended is collected at once, one still running is collected without
// blocking at a later start or destruction, so no zombie builds up.
class Child {
 public:
  // Starts `options.program` (posix_spawn, no shell; the child gets only fds
  // 0-2, default signal dispositions and an empty mask). The error names the
  // call that failed (the PATH search, pipe2, posix_spawn) and its errno.
  static Result<Child> Start(const ChildOptions& options);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }

  // Writes the input while reading stdout and stderr. Ends when the input is
  // all written (or the child stopped reading it: the rest is dropped
  // quietly) and stdout is at end of file, or kOutputLinger after the child
  // exited, whichever comes first; with a captured stderr not before the child
  // exited. Call once, or again after it returned at a deadline with
  // AtDeadline::kReturn (each call gives what arrived during it).
  Exchanged Exchange(const StopConditions& stop);

  // Waits until the child has ended and collects it, stopping it as Exchange
  // does when `stop` says so. Returns its end (also on a repeated call).
  ChildExit Wait(const StopConditions& stop, Stopped* stopped = nullptr);

  // Its end when it has ended, collecting it; never blocks.
  std::optional<ChildExit> Poll();

  // Sends `signal` to the child (to its group when it has its own).
  void Signal(int signal);

 private:
  Child() = default;
  void StopNow(std::string* error_tail);
  bool Collect(int options);
  void Release();
  bool ReadErrors(char* buffer, std::string* tail);

  pid_t pid_ = -1;
  UniqueFd pidfd_;  // readable once the child has ended
  ProcessGroup group_ = ProcessGroup::kShared;
  std::optional<ChildExit> exit_;
  // Our ends of the child's pipes, until the exchange.
  UniqueFd to_child_;
  UniqueFd from_stdout_;
  UniqueFd from_stderr_;
  std::string_view input_;
  int input_file_ = -1;      // with kFileRange, read from offset 0
  size_t input_size_ = 0;    // of input_, or of the file's range
  size_t written_ = 0;  // how much of the input the child has taken
  size_t expected_output_size_ = 0;
  size_t output_limit_ = SIZE_MAX;
  size_t output_taken_ = 0;
  int output_file_ = -1;  // with ChildOutput::kMovedToFile
  size_t error_tail_limit_ = 0;
  bool drains_errors_ = false;  // ChildErrors::kCapturedTail: the exchange lasts until the exit
  ErrorEcho error_echo_ = ErrorEcho::kNone;
};

// Starts the child, exchanges with it under options.stop, and waits for its
// end (stopping it too when options.stop says so).
struct ChildRun {
  std::optional<SystemError> failure;  // set: the child never ran
  Exchanged exchanged;                 // exit always set when it ran
};
ChildRun RunChild(const ChildOptions& options);

// The executable file `name` in the first absolute folder of $PATH that has
// one (empty and relative entries are skipped: they would run whatever lies
// in the current folder). A name holding "/" is returned as it is.
std::optional<std::string> FindOnPath(const std::string& name);

// "SIGKILL" for 9: how a person names the signal that ended a child.
std::string SignalName(int signal);

}  // namespace vantrel

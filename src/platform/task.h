// NSTask and NSPipe: one child process and the exchange with it.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace vantrel {

struct TaskSpec {
  std::string launch_path;                         // started directly, no shell
  std::map<std::string, std::string> environment;  // the child's whole environment
  // Bytes for the child's standard input through a pipe, then end of file;
  // they must stay alive for the call. nullopt: the child inherits the
  // service's own standard input, unless `input_file` is open.
  std::optional<std::string_view> input;
  // A file the child gets as its standard input itself, to read at its own
  // pace (no pipe, no copy); `input` must then be nullopt. The caller keeps it.
  int input_file = -1;
  // Where the bytes of the child's stdout go: -1 into the returned string;
  // else moved into this file in the kernel (stdout stays a pipe for the
  // child). The caller keeps it.
  int output_file = -1;
  // argv[1...]: none when the script itself is started.
  std::vector<std::string> arguments{};
};

// Launches the child (stdout a pipe, stderr inherited, only fds 0-2 passed on,
// default signal dispositions and mask), writes the input while reading the
// output, and returns every byte read up to end of file on stdout. Does not
// wait for the child's exit; finished children are reaped without blocking.
// When the child stops reading, the rest of the input is dropped quietly; the
// exchange lasts until the input is written and stdout is at end of file.
// Throws PlatformException (name "NSInvalidArgumentException") when the child
// cannot be started, and (name "NSFileHandleOperationException") when its
// output cannot be moved into `output_file` whole.
std::string RunTask(const TaskSpec& task);

// How a task the service watched went.
struct TaskOutcome {
  std::string output;  // empty when the output went to `output_file`
  std::string error_tail;  // the last bytes it wrote on stderr
  std::optional<ChildExit> exit;  // nullopt: still running when the answer was complete
  Stopped stopped = Stopped::kNo;
};

// RunTask for a caller that reports how the script ended: the child leads its
// own process group; its stderr goes to ours as before and its last
// `kTaskErrorTail` bytes are kept too. The call returns once the answer is
// complete, waiting a moment (`kTaskLinger`) for the script's end so that its
// exit status can be told; a script that lives on after its answer is left
// running, as RunTask leaves it. When
// `stop` says so, the whole group is stopped (SIGTERM, SIGKILL 2 s later).
// Throws as RunTask does.
inline constexpr size_t kTaskErrorTail = 64 * 1024;
inline constexpr std::chrono::milliseconds kTaskLinger{1000};
TaskOutcome RunTaskWatched(const TaskSpec& task, const StopConditions& stop);

}  // namespace vantrel

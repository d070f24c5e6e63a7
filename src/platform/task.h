// NSTask and NSPipe: one child process and the exchange with it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/child_process.h"

namespace vantrel {

struct TaskSpec {
  std::string launch_path;                         // started directly, no shell, no arguments
  std::map<std::string, std::string> environment;  // the child's whole environment
  // Bytes for the child's standard input through a pipe, then end of file;
  // they must stay alive for the call. nullopt: the child inherits the
  // service's own standard input.
  std::optional<std::string_view> input;
};

// Launches the child (stdout a pipe, stderr inherited, only fds 0-2 passed on,
// default signal dispositions and mask), writes the input while reading the
// output, and returns every byte read up to end of file on stdout. Does not
// wait for the child's exit; finished children are reaped without blocking.
// When the child stops reading, the rest of the input is dropped quietly; the
// exchange lasts until the input is written and stdout is at end of file.
// Throws PlatformException (name "NSInvalidArgumentException") when the child
// cannot be started.
std::string RunTask(const TaskSpec& task);

// How a task the service watched went.
struct TaskOutcome {
  std::string output;
  std::string error_tail;  // the last bytes it wrote on stderr
  ChildExit exit;
  Stopped stopped = Stopped::kNo;
};

// RunTask for a caller that reports how the script ended: the child leads its
// own process group; its stderr goes to ours as before and its last
// `kTaskErrorTail` bytes are kept too; the call waits for its exit. When
// `stop` says so, the whole group is stopped (SIGTERM, SIGKILL 2 s later).
// Throws as RunTask does.
inline constexpr size_t kTaskErrorTail = 64 * 1024;
TaskOutcome RunTaskWatched(const TaskSpec& task, const StopConditions& stop);

}  // namespace vantrel

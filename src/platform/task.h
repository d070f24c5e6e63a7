// NSTask and NSPipe: one child process and the exchange with it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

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
// When the child stops reading, the rest of the input is dropped quietly.
// Throws PlatformException (name "NSInvalidArgumentException") when the child
// cannot be started.
std::string RunTask(const TaskSpec& task);

}  // namespace vantrel

// The one way this program starts another: posix_spawn with an argument
// vector, no shell; the child gets only fds 0-2, every signal at its default
// action and none blocked, whatever the service ignores or blocks.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/result.h"
#include "platform/child_process.h"

namespace vantrel {

// Descriptors put on the child's fds 0, 1 and 2; -1 leaves ours in place.
struct StandardStreams {
  int input = -1;
  int output = -1;
  int errors = -1;
};

// Starts `program` (a resolved path, also argv[0]) with `options`' arguments,
// environment and process group, and `streams` as its standard streams. The
// child's pid, or ("posix_spawn", program, errno) for what kept it from
// starting (a failed exec too).
Result<pid_t> Spawn(const std::string& program, const ChildOptions& options, const StandardStreams& streams);

}  // namespace vantrel

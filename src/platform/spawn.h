// The one way this program starts another: posix_spawn with an argument
// vector, no shell; the child gets only fds 0-2, every signal at its default
// action and none blocked, whatever the service ignores or blocks.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// kOwn: the child leads a new process group, so that it and everything it
// starts can be signalled together.
enum class ProcessGroup { kShared, kOwn };

struct SpawnSpec {
  std::string program;                 // the path started, also argv[0]
  std::vector<std::string> arguments;  // argv[1...]
  // The child's whole environment; nullopt: the service's own.
  std::optional<std::map<std::string, std::string>> environment;
  // Descriptors put on the child's fds 0, 1 and 2; -1 leaves ours in place.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  ProcessGroup group = ProcessGroup::kShared;
};

struct Spawned {
  pid_t pid = -1;
  int error = 0;  // the errno that kept the child from starting (a failed exec too)
};

Spawned Spawn(const SpawnSpec& child);

}  // namespace vantrel

#include "platform/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vantrel {
namespace {

// posix_spawn's attribute and file-action objects, destroyed on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Returns 0 or an errno.
  int Prepare(const ChildOptions& child, const StandardStreams& standard) {
    if (!attributes_ok_ || !actions_ok_) return ENOMEM;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (child.group == ProcessGroup::kOwn) flags |= POSIX_SPAWN_SETPGROUP;
    int error = posix_spawnattr_setflags(&attributes_, flags);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attributes_, &all);
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes_, &none);
    const int streams[] = {standard.input, standard.output, standard.errors};
    for (int target = 0; target < 3 && error == 0; ++target) {
      if (streams[target] >= 0) error = posix_spawn_file_actions_adddup2(&actions_, streams[target], target);
    }
    // Ours are all close-on-exec; this also keeps back descriptors the
    // service itself inherited without the flag.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    return error;
  }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
  bool attributes_ok_ = false;
  bool actions_ok_ = false;
};

}  // namespace

Result<pid_t> Spawn(const std::string& program, const ChildOptions& child, const StandardStreams& streams) {
  std::vector<std::string> strings;
  strings.reserve(1 + child.arguments.size());
  strings.push_back(program);
  strings.insert(strings.end(), child.arguments.begin(), child.arguments.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  std::vector<std::string> entries;
  std::vector<char*> envp;
  if (child.environment) {
    entries.reserve(child.environment->size());
    for (const auto& [name, value] : *child.environment) entries.push_back(name + "=" + value);
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  SpawnSetup setup;
  int error = setup.Prepare(child, streams);
  pid_t pid = -1;
  // glibc reports a failed exec (ENOENT, EACCES, ENOEXEC) here rather than as
  // a child that dies at once, and never falls back to a shell.
  if (error == 0) {
    error = posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(),
                        child.environment ? envp.data() : environ);
  }
  if (error != 0) return SystemError{"posix_spawn", program, error};
  return pid;
}

}  // namespace vantrel

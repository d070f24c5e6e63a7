#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "platform/fd_io.h"
#include "platform/spawn.h"
#include "platform/unique_fd.h"

namespace vantrel::tool {
namespace {

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<std::string> FindOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ChildRun> RunChild(const std::vector<std::string>& argv, const std::optional<std::string>& input,
                                 ChildOutput output, std::string* error) {
  const std::optional<std::string> program = FindOnPath(argv.front());
  if (!program) {
    *error = "cannot start " + argv.front() + ": not found on PATH";
    return std::nullopt;
  }
  const bool capture = output == ChildOutput::kCapture || output == ChildOutput::kCaptureErrors;
  std::optional<Pipe> to_child, from_child;
  const UniqueFd no_input(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const UniqueFd no_output(open("/dev/null", O_WRONLY | O_CLOEXEC));
  if ((input && !(to_child = MakePipe())) || (capture && !(from_child = MakePipe())) || !no_input || !no_output) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return std::nullopt;
  }

  SpawnSpec setup;
  setup.program = *program;
  setup.arguments.assign(argv.begin() + 1, argv.end());
  setup.stdin_fd = to_child ? to_child->read_end.get() : no_input.get();
  if (output == ChildOutput::kCapture) setup.stdout_fd = from_child->write_end.get();
  if (output == ChildOutput::kCaptureErrors) setup.stderr_fd = from_child->write_end.get();
  if (output == ChildOutput::kDiscard) setup.stdout_fd = setup.stderr_fd = no_output.get();
  const Spawned spawned = Spawn(setup);
  if (spawned.error != 0) {
    *error = "cannot start " + *program + ": " + std::strerror(spawned.error);
    return std::nullopt;
  }

  ChildRun run;
  if (to_child) {
    to_child->read_end.reset();
    WriteAll(to_child->write_end.get(), *input);  // a child that stops reading just gets less
    to_child->write_end.reset();
  }
  if (from_child) {
    from_child->write_end.reset();
    (output == ChildOutput::kCapture ? run.output : run.errors) = ReadToEnd(from_child->read_end.get());
  }
  int status = 0;
  if (WaitForChild(spawned.pid, &status, 0) == spawned.pid && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

bool IsOnPath(const std::string& program) { return FindOnPath(program).has_value(); }

}  // namespace vantrel::tool

// The clipboard through wl-clipboard on Wayland and xclip on X11.
#include "platform/clipboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/paths.h"
#include "platform/fd_io.h"
#include "platform/spawn.h"
#include "platform/unique_fd.h"

namespace vantrel {
namespace {

struct Command {
  std::string program;
  std::vector<std::string> arguments;
};

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Only absolute PATH entries: a relative one would run whatever lies in the
// current folder.
std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string entries = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= entries.size();) {
    std::size_t end = entries.find(':', start);
    if (end == std::string::npos) end = entries.size();
    const std::string folder = entries.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = StringByAppendingPathComponent(folder, name);
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

enum class Direction { kRead, kWrite };

std::optional<Command> ClipboardTool(ClipboardSelection which, Direction direction) {
  const bool primary = which == ClipboardSelection::kPrimary;
  if (IsSet("WAYLAND_DISPLAY")) {
    const char* name = direction == Direction::kRead ? "wl-paste" : "wl-copy";
    if (auto program = FindProgram(name)) {
      std::vector<std::string> arguments;
      if (primary) arguments.push_back("--primary");
      if (direction == Direction::kRead) arguments.push_back("--no-newline");
      return Command{*program, arguments};
    }
  }
  if (IsSet("DISPLAY")) {
    if (auto program = FindProgram("xclip")) {
      return Command{*program,
                     {"-selection", primary ? "primary" : "clipboard", direction == Direction::kRead ? "-o" : "-i"}};
    }
  }
  return std::nullopt;
}

bool Succeeded(pid_t pid) {
  int status = 0;
  return WaitForChild(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::string> ReadClipboard(ClipboardSelection which) {
  const std::optional<Command> tool = ClipboardTool(which, Direction::kRead);
  if (!tool) return std::nullopt;
  std::optional<Pipe> output = MakePipe();
  UniqueFd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!output || !null) return std::nullopt;
  const Spawned child = Spawn({tool->program, tool->arguments, std::nullopt, null.get(), output->write_end.get(),
                               null.get()});
  output->write_end.reset();
  if (child.pid < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = read(output->read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!Succeeded(child.pid)) return std::nullopt;
  return text;
}

bool WriteClipboard(ClipboardSelection which, std::string_view text) {
  const std::optional<Command> tool = ClipboardTool(which, Direction::kWrite);
  if (!tool) return false;
  std::optional<Pipe> input = MakePipe();
  UniqueFd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!input || !null) return false;
  // The tool stays behind to serve the selection, so nothing of ours may
  // keep it waiting: its output goes nowhere.
  const Spawned child = Spawn({tool->program, tool->arguments, std::nullopt, input->read_end.get(), null.get(),
                               null.get()});
  input->read_end.reset();
  if (child.pid < 0) return false;
  const bool written = WriteAll(input->write_end.get(), text);
  input->write_end.reset();
  return Succeeded(child.pid) && written;
}

}  // namespace vantrel

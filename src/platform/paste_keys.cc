#include "platform/paste_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/paths.h"
#include "platform/spawn.h"
#include "platform/unique_fd.h"

namespace vantrel {
namespace {

struct Modifier {
  const char* name;   // as the user writes it, xdotool's own name
  const char* wtype;  // wtype's name for it
};

constexpr Modifier kModifiers[] = {
    {"ctrl", "ctrl"}, {"control", "ctrl"}, {"shift", "shift"}, {"alt", "alt"}, {"super", "logo"},
};

const Modifier* FindModifier(std::string_view name) {
  for (const Modifier& modifier : kModifiers) {
    if (name == modifier.name) return &modifier;
  }
  return nullptr;
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsSocket(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Absolute PATH entries only: a relative one would run whatever lies in the
// current folder under a familiar name.
std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string entries = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= entries.size();) {
    size_t end = entries.find(':', start);
    if (end == std::string::npos) end = entries.size();
    const std::string folder = entries.substr(start, end - start);
    if (folder.starts_with("/")) {
      const std::string candidate = StringByAppendingPathComponent(folder, name);
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// ydotool only works through its daemon's socket; without it the tool waits
// and fails.
bool YdotoolDaemonRuns() {
  if (IsSet("YDOTOOL_SOCKET")) return IsSocket(std::getenv("YDOTOOL_SOCKET"));
  return IsSocket("/run/user/" + std::to_string(getuid()) + "/.ydotool_socket") || IsSocket("/tmp/.ydotool_socket");
}

// Runs the tool with nothing on its standard streams; its exit status, or a
// reason when it did not run to a clean exit.
KeystrokeOutcome RunTool(const std::string& program, std::vector<std::string> arguments) {
  const std::optional<std::string> path = FindProgram(program);
  if (!path) return {false, program + " is not installed"};
  const UniqueFd null_fd(open("/dev/null", O_RDWR | O_CLOEXEC));
  SpawnSpec child;
  child.program = *path;
  child.arguments = std::move(arguments);
  child.stdin_fd = child.stdout_fd = child.stderr_fd = null_fd.get();
  const Spawned spawned = Spawn(child);
  if (spawned.error != 0) return {false, "cannot start " + *path + ": " + std::strerror(spawned.error)};
  int status = 0;
  if (WaitForChild(spawned.pid, &status, 0) != spawned.pid) return {false, "lost track of " + program};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, ""};
  return {false, program + (WIFEXITED(status) ? " ended with status " + std::to_string(WEXITSTATUS(status))
                                              : std::string(" was ended by a signal"))};
}

KeystrokeOutcome SendWithWtype(const KeyChord& chord) {
  std::vector<std::string> arguments;
  for (const std::string& modifier : chord.modifiers) arguments.insert(arguments.end(), {"-M", FindModifier(modifier)->wtype});
  arguments.insert(arguments.end(), {"-k", chord.key});
  for (auto it = chord.modifiers.rbegin(); it != chord.modifiers.rend(); ++it) {
    arguments.insert(arguments.end(), {"-m", FindModifier(*it)->wtype});
  }
  return RunTool("wtype", std::move(arguments));
}

KeystrokeOutcome SendOnWayland(const KeyChord& chord) {
  // wtype fails at once where the compositor has no virtual keyboard (GNOME).
  const KeystrokeOutcome wtype = SendWithWtype(chord);
  if (wtype.sent) return wtype;
  if (!YdotoolDaemonRuns()) return {false, wtype.reason + ", and no ydotoold is running"};
  const KeystrokeOutcome ydotool = RunTool("ydotool", {"key", KeyChordText(chord)});
  if (ydotool.sent) return ydotool;
  return {false, wtype.reason + ", and " + ydotool.reason};
}

}  // namespace

std::optional<KeyChord> ParseKeyChord(std::string_view keys) {
  KeyChord chord;
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t plus = keys.find('+', start);
    parts.emplace_back(keys.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (const std::string& part : parts) {
    if (part.empty()) return std::nullopt;
  }
  chord.key = parts.back();
  parts.pop_back();
  for (const std::string& part : parts) {
    if (FindModifier(part) == nullptr) return std::nullopt;
  }
  chord.modifiers = std::move(parts);
  return chord;
}

std::string KeyChordText(const KeyChord& chord) {
  std::string keys;
  for (const std::string& modifier : chord.modifiers) keys += modifier + "+";
  return keys + chord.key;
}

KeystrokeOutcome SendKeystroke(const KeyChord& chord) {
  // Wayland first: under XWayland DISPLAY is set too, but xdotool would
  // reach only the X clients.
  if (IsSet("WAYLAND_DISPLAY")) return SendOnWayland(chord);
  if (IsSet("DISPLAY")) return RunTool("xdotool", {"key", "--clearmodifiers", KeyChordText(chord)});
  return {false, "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"};
}

}  // namespace vantrel

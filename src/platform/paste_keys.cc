#include "platform/paste_keys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/child_process.h"
#include "platform/keysyms.h"
#include "platform/mutter_remote_desktop.h"
#include "platform/x11_keys.h"

namespace vantrel {
namespace {

struct Modifier {
  const char* name;   // as the user writes it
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

// A tool that hangs (a compositor that never answers) must not hold the
// command forever.
constexpr std::chrono::seconds kToolTimeLimit{10};

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool IsSocket(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// ydotool only works through its daemon's socket; without it the tool waits
// and fails.
bool YdotoolDaemonRuns() {
  if (IsSet("YDOTOOL_SOCKET")) return IsSocket(std::getenv("YDOTOOL_SOCKET"));
  return IsSocket("/run/user/" + std::to_string(getuid()) + "/.ydotool_socket") || IsSocket("/tmp/.ydotool_socket");
}

// Runs the tool with nothing on its standard input and output; what it
// said on standard error explains a failure.
KeystrokeOutcome RunTool(const std::string& program, std::vector<std::string> arguments) {
  if (!FindOnPath(program)) return {false, program + " is not installed"};
  ChildOptions options;
  options.program = program;
  options.arguments = std::move(arguments);
  options.output = ChildOutput::kDiscarded;
  options.errors = ChildErrors::kCapturedTail;
  options.error_tail_limit = 1024;
  options.stop.deadline = std::chrono::steady_clock::now() + kToolTimeLimit;
  const ChildRun run = RunChild(options);
  if (run.failure) return {false, "cannot start " + run.failure->Describe()};
  const std::optional<ChildExit>& exit = run.exchanged.exit;
  if (exit && exit->how == ChildExit::How::kExited && exit->code == 0 && run.exchanged.stopped == Stopped::kNo) {
    return {true, ""};
  }
  std::string said = run.exchanged.error_tail;
  while (!said.empty() && said.back() == '\n') said.pop_back();
  std::string reason = program + (run.exchanged.stopped != Stopped::kNo ? " did not finish in time"
                                  : exit && exit->how == ChildExit::How::kExited
                                      ? " ended with status " + std::to_string(exit->code)
                                      : std::string(" was ended by a signal"));
  return {false, said.empty() ? reason : reason + " (" + said + ")"};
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
  std::string reasons;
  // GNOME offers no virtual keyboard, but mutter takes keys from its own
  // remote desktop, without asking.
  if (MutterRemoteDesktopRuns()) {
    std::string reason;
    if (SendChordWithMutter(KeysymsOf(chord), &reason)) return {true, ""};
    reasons = reason + ", and ";
  }
  // wtype fails at once where the compositor has no virtual keyboard.
  const KeystrokeOutcome wtype = SendWithWtype(chord);
  if (wtype.sent) return wtype;
  reasons += wtype.reason;
  if (!YdotoolDaemonRuns()) return {false, reasons + ", and no ydotoold is running"};
  const KeystrokeOutcome ydotool = RunTool("ydotool", {"key", KeyChordText(chord)});
  if (ydotool.sent) return ydotool;
  return {false, reasons + ", and " + ydotool.reason};
}

KeystrokeOutcome SendOnX11(const KeyChord& chord) {
  std::string reason;
  std::optional<X11Display> display = X11Display::Open(&reason);
  if (display && SendChordWithXTest(*display, KeysymsOf(chord), &reason)) return {true, ""};
  return {false, reason};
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
  if (FindModifier(chord.key) != nullptr || !KeysymOf(chord.key)) return std::nullopt;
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

std::vector<uint32_t> KeysymsOf(const KeyChord& chord) {
  std::vector<uint32_t> keysyms;
  for (const std::string& modifier : chord.modifiers) keysyms.push_back(*KeysymOf(modifier));
  keysyms.push_back(*KeysymOf(chord.key));
  return keysyms;
}

bool WaylandKeystrokeRouteExists() {
  return MutterRemoteDesktopRuns() || FindOnPath("wtype").has_value() || YdotoolDaemonRuns();
}

KeystrokeOutcome SendKeystroke(const KeyChord& chord) {
  // Wayland first: under XWayland DISPLAY is set too, but X reaches only the
  // X clients.
  if (IsSet("WAYLAND_DISPLAY")) return SendOnWayland(chord);
  if (IsSet("DISPLAY")) return SendOnX11(chord);
  return {false, "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"};
}

}  // namespace vantrel

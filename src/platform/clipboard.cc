#include "platform/clipboard.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/child_process.h"

namespace vantrel {
namespace {

// A clipboard owner that never answers must not hold the caller forever.
constexpr std::chrono::seconds kToolTimeLimit{10};

struct Tools {
  std::vector<std::string> paste;
  std::vector<std::string> copy;
};

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool HasTool(const char* name) { return FindOnPath(name).has_value(); }

// Wayland first: under XWayland both are set, and wl-copy reaches every client.
std::optional<Tools> FindTools(ClipboardSelection which) {
  const bool primary = which == ClipboardSelection::kPrimary;
  if (IsSet("WAYLAND_DISPLAY") && HasTool("wl-paste") && HasTool("wl-copy")) {
    Tools tools{{"wl-paste", "--no-newline"}, {"wl-copy"}};
    if (primary) {
      tools.paste.push_back("--primary");
      tools.copy.push_back("--primary");
    }
    return tools;
  }
  if (IsSet("DISPLAY") && HasTool("xclip")) {
    const std::string selection = primary ? "primary" : "clipboard";
    return Tools{{"xclip", "-selection", selection, "-out"}, {"xclip", "-selection", selection, "-in"}};
  }
  return std::nullopt;
}

ChildOptions ToolOptions(const std::vector<std::string>& argv) {
  ChildOptions options;
  options.program = argv.front();
  options.arguments.assign(argv.begin() + 1, argv.end());
  // The tools complain on an empty clipboard; the caller says what it means.
  options.errors = ChildErrors::kDiscarded;
  options.stop.deadline = std::chrono::steady_clock::now() + kToolTimeLimit;
  return options;
}

bool Succeeded(const ChildRun& run) {
  return !run.failure && run.exchanged.stopped == Stopped::kNo && run.exchanged.exit &&
         run.exchanged.exit->how == ChildExit::How::kExited && run.exchanged.exit->code == 0;
}

}  // namespace

std::optional<std::string> ReadClipboard(ClipboardSelection which) {
  const std::optional<Tools> tools = FindTools(which);
  if (!tools) return std::nullopt;
  ChildRun run = RunChild(ToolOptions(tools->paste));
  if (!Succeeded(run)) return std::nullopt;
  return std::move(run.exchanged.output);
}

bool WriteClipboard(ClipboardSelection which, std::string_view text) {
  const std::optional<Tools> tools = FindTools(which);
  if (!tools) return false;
  ChildOptions options = ToolOptions(tools->copy);
  options.input = ChildInput::kBytes;
  options.input_bytes = text;
  // The tool leaves a process behind to serve the clipboard, which would hold
  // a pipe open for as long as the text stays there.
  options.output = ChildOutput::kDiscarded;
  return Succeeded(RunChild(options));
}

}  // namespace vantrel

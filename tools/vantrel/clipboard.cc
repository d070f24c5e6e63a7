#include "clipboard.h"

#include <cstdlib>
#include <vector>

#include "child_process.h"

namespace vantrel::tool {
namespace {

struct ClipboardTools {
  std::vector<std::string> paste;
  std::vector<std::string> paste_primary;
  std::vector<std::string> copy;
};

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Wayland first: under XWayland both are set, and wl-copy reaches every client.
std::optional<ClipboardTools> FindClipboardTools(std::string* error) {
  if (IsSet("WAYLAND_DISPLAY") && IsOnPath("wl-paste") && IsOnPath("wl-copy")) {
    return ClipboardTools{{"wl-paste", "--no-newline"}, {"wl-paste", "--primary", "--no-newline"}, {"wl-copy"}};
  }
  if (IsSet("DISPLAY") && IsOnPath("xclip")) {
    return ClipboardTools{{"xclip", "-selection", "clipboard", "-out"},
                          {"xclip", "-selection", "primary", "-out"},
                          {"xclip", "-selection", "clipboard", "-in"}};
  }
  *error = "no clipboard: reading or setting it needs wl-paste and wl-copy (Wayland, WAYLAND_DISPLAY set) or xclip (X11, DISPLAY set)";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadClipboard(ClipboardSelection which, std::string* error) {
  const std::optional<ClipboardTools> tools = FindClipboardTools(error);
  if (!tools) return std::nullopt;
  const std::vector<std::string>& paste = which == ClipboardSelection::kPrimary ? tools->paste_primary : tools->paste;
  std::optional<ChildRun> run = RunChild(paste, std::nullopt, ChildOutput::kCapture, error);
  if (!run) return std::nullopt;
  if (run->exit_status != 0) {
    *error = std::string("cannot read ") + (which == ClipboardSelection::kPrimary ? "the selection" : "the clipboard") +
             ": " + paste.front() + " ended with status " + std::to_string(run->exit_status) + " (is there text on it?)";
    return std::nullopt;
  }
  return std::move(run->output);
}

bool WriteClipboard(const std::string& text, std::string* error) {
  const std::optional<ClipboardTools> tools = FindClipboardTools(error);
  if (!tools) return false;
  // The tool leaves a process behind to serve the clipboard; it must not keep
  // our standard output or error open.
  const std::optional<ChildRun> run = RunChild(tools->copy, text, ChildOutput::kDiscard, error);
  if (!run) return false;
  if (run->exit_status != 0) {
    *error = "cannot write the clipboard: " + tools->copy.front() + " ended with status " + std::to_string(run->exit_status);
    return false;
  }
  return true;
}

}  // namespace vantrel::tool

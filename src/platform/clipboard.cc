#include "platform/clipboard.h"

#include <poll.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/eintr.h"
#include "platform/x11_selection.h"

namespace vantrel {
namespace {

using std::chrono::steady_clock;

// A clipboard owner that never answers must not hold the caller forever.
constexpr std::chrono::seconds kTimeLimit{10};

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool HasTool(const char* name) { return FindOnPath(name).has_value(); }

// Wayland first: under XWayland both are set, and wl-copy reaches every client.
bool UseWaylandTools() { return IsSet("WAYLAND_DISPLAY") && HasTool("wl-paste") && HasTool("wl-copy"); }

constexpr char kNoTools[] =
    "it needs wl-paste and wl-copy (Wayland, WAYLAND_DISPLAY set) or an X display (DISPLAY set)";

ChildOptions ToolOptions(std::vector<std::string> argv) {
  ChildOptions options;
  options.program = argv.front();
  options.arguments.assign(argv.begin() + 1, argv.end());
  options.errors = ChildErrors::kCapturedTail;
  options.error_tail_limit = 1024;
  options.stop.deadline = steady_clock::now() + kTimeLimit;
  return options;
}

bool Succeeded(const ChildRun& run) {
  return !run.failure && run.exchanged.stopped == Stopped::kNo && run.exchanged.exit &&
         run.exchanged.exit->how == ChildExit::How::kExited && run.exchanged.exit->code == 0;
}

ClipboardReading ReadWithWlPaste(ClipboardSelection which) {
  std::vector<std::string> argv{"wl-paste", "--no-newline", "--type", "text"};
  if (which == ClipboardSelection::kPrimary) argv.push_back("--primary");
  ChildRun run = RunChild(ToolOptions(argv));
  if (Succeeded(run)) return {std::move(run.exchanged.output), false, ""};
  const std::string& said = run.exchanged.error_tail;
  // wl-paste's own words for a selection with nothing in it.
  if (said.find("No selection") != std::string::npos || said.find("Nothing is copied") != std::string::npos ||
      said.find("No suitable type") != std::string::npos) {
    return {std::nullopt, true, which == ClipboardSelection::kPrimary ? "nothing is selected" : "nothing is copied"};
  }
  return {std::nullopt, false, "wl-paste failed" + (said.empty() ? std::string() : ": " + said)};
}

ClipboardReading ReadOnX11(ClipboardSelection which) {
  std::string error;
  std::optional<X11Display> display = X11Display::Open(&error);
  if (!display) return {std::nullopt, false, error + "; " + kNoTools};
  const xcb_atom_t selection =
      which == ClipboardSelection::kPrimary ? xcb_atom_t{XCB_ATOM_PRIMARY} : display->Atom("CLIPBOARD");
  SelectionReading reading = ReadSelectionText(*display, selection, steady_clock::now() + kTimeLimit);
  const char* nothing = which == ClipboardSelection::kPrimary ? "nothing is selected" : "nothing is copied";
  switch (reading.problem) {
    case SelectionProblem::kNone:
      return {std::move(reading.text), false, ""};
    case SelectionProblem::kNoOwner:
      return {std::nullopt, true, nothing};
    case SelectionProblem::kNoText:
      return {std::nullopt, true, std::string(nothing) + " as text"};
    case SelectionProblem::kNoAnswer:
      break;
  }
  return {std::nullopt, false, "the application holding the selection did not hand it over"};
}

ChildOptions CopyToolOptions(const std::vector<std::string>& argv, std::string_view text) {
  ChildOptions options = ToolOptions(argv);
  options.input = ChildInput::kBytes;
  options.input_bytes = text;
  // The tool leaves a process behind to serve the clipboard, which would hold
  // a pipe open for as long as the text stays there.
  options.output = ChildOutput::kDiscarded;
  options.errors = ChildErrors::kDiscarded;
  return options;
}

// xclip takes the selection in the process it leaves behind, after the one
// we started has ended: the text is there once the owner has changed.
bool WriteWithXclip(ClipboardSelection which, std::string_view text) {
  const bool primary = which == ClipboardSelection::kPrimary;
  std::string error;
  std::optional<X11Display> display = X11Display::Open(&error);
  if (!display || !HasTool("xclip")) return false;
  const xcb_atom_t selection = primary ? xcb_atom_t{XCB_ATOM_PRIMARY} : display->Atom("CLIPBOARD");
  const xcb_window_t before = SelectionOwnerOf(*display, selection);
  if (!Succeeded(RunChild(CopyToolOptions({"xclip", "-selection", primary ? "primary" : "clipboard", "-in"}, text)))) {
    return false;
  }
  const auto deadline = steady_clock::now() + kTimeLimit;
  while (SelectionOwnerOf(*display, selection) == before) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

ClipboardReading ReadClipboardText(ClipboardSelection which) {
  if (UseWaylandTools()) return ReadWithWlPaste(which);
  if (IsSet("DISPLAY")) return ReadOnX11(which);
  return {std::nullopt, false, std::string("there is no display; ") + kNoTools};
}

std::optional<std::string> ReadClipboard(ClipboardSelection which) { return ReadClipboardText(which).text; }

bool WriteClipboard(ClipboardSelection which, std::string_view text) {
  if (UseWaylandTools()) {
    // wl-copy ends once the compositor has the text.
    std::vector<std::string> argv{"wl-copy"};
    if (which == ClipboardSelection::kPrimary) argv.push_back("--primary");
    return Succeeded(RunChild(CopyToolOptions(argv, text)));
  }
  return IsSet("DISPLAY") && WriteWithXclip(which, text);
}

std::optional<WaylandPasteOnce> WaylandPasteOnce::Serve(std::string_view text) {
  if (!UseWaylandTools()) return std::nullopt;
  // wl-copy goes into the background once the compositor has its text; that
  // background copy keeps this pipe open until it has served the one paste.
  Result<Pipe> served = MakePipe();
  if (!served) return std::nullopt;
  ChildOptions options = ToolOptions({"wl-copy", "--paste-once"});
  options.input = ChildInput::kBytes;
  options.input_bytes = text;
  options.output = ChildOutput::kDescriptor;
  options.output_fd = served->write_end.get();
  options.errors = ChildErrors::kDiscarded;
  const bool copied = Succeeded(RunChild(options));
  served->write_end.reset();
  if (!copied) return std::nullopt;
  return WaylandPasteOnce(std::move(served->read_end));
}

bool WaylandPasteOnce::WaitUntilTaken(steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd ended{served_.get(), POLLIN, 0};
    if (RetryOnEintr([&] { return poll(&ended, 1, static_cast<int>(left)); }) <= 0) return false;
    char byte;
    const ssize_t n = RetryOnEintr([&] { return read(served_.get(), &byte, 1); });
    if (n <= 0) return true;
  }
}

}  // namespace vantrel

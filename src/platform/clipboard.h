// The desktop clipboard and primary selection. On X11 they are read in this
// process; text that must stay on them after the process ends is served by
// xclip, and under Wayland wl-paste and wl-copy do both.
//
// Threads: any; each call is done when it returns.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace vantrel {

enum class ClipboardSelection { kClipboard, kPrimary };

struct ClipboardReading {
  std::optional<std::string> text;  // UTF-8
  // Without text: true when nothing is selected (or copied), false when the
  // selection could not be read at all; `reason` says which, for the user.
  bool empty = false;
  std::string reason;
};

ClipboardReading ReadClipboardText(ClipboardSelection which);

// The text alone; nullopt when there is none or no display answers.
std::optional<std::string> ReadClipboard(ClipboardSelection which);

// Puts text on the clipboard to stay after this process ends; false when no
// tool or display took it.
bool WriteClipboard(ClipboardSelection which, std::string_view text);

// Under Wayland: a text on the clipboard for one paste only, so that we learn
// when the focused window took it.
class WaylandPasteOnce {
 public:
  // nullopt when wl-copy could not take the clipboard.
  static std::optional<WaylandPasteOnce> Serve(std::string_view text);
  // Whether the text was taken before `deadline`.
  bool WaitUntilTaken(std::chrono::steady_clock::time_point deadline);

 private:
  explicit WaylandPasteOnce(UniqueFd served) : served_(std::move(served)) {}
  // At its end when the wl-copy serving the text has gone.
  UniqueFd served_;
};

}  // namespace vantrel

// The desktop clipboard and primary selection, through the tools the session
// has: wl-paste and wl-copy under Wayland, xclip under X11.
//
// Threads: any; each call runs one tool to its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

enum class ClipboardSelection { kClipboard, kPrimary };

// The desktop's clipboard text; nullopt when no clipboard tool or display answers.
std::optional<std::string> ReadClipboard(ClipboardSelection which);

// Puts text on the clipboard; false when no tool or display took it.
bool WriteClipboard(ClipboardSelection which, std::string_view text);

}  // namespace vantrel

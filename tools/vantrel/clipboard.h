// The desktop clipboard, through the tools the session has: wl-paste and
// wl-copy under Wayland, xclip under X11.
#pragma once

#include <optional>
#include <string>

namespace vantrel::tool {

// The clipboard proper, or PRIMARY: what is selected, copied or not.
enum class ClipboardSelection { kClipboard, kPrimary };

// The selection's text. nullopt, with `error` saying why, when there is no
// tool for this session or the tool fails (as it does on an empty selection).
std::optional<std::string> ReadClipboard(ClipboardSelection which, std::string* error);

// Puts `text` on the clipboard. false, with `error` saying why, on failure.
bool WriteClipboard(const std::string& text, std::string* error);

}  // namespace vantrel::tool

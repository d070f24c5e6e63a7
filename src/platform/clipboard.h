// The desktop's clipboard and primary selection, as text.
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

// The paste keystroke, sent to the window that has the keyboard focus by the
// tool the session lets us use: xdotool under X11; under Wayland wtype where
// the compositor offers a virtual keyboard, else ydotool where its daemon runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A keystroke in xdotool's notation: modifiers and one key joined by "+"
// ("ctrl+v", "ctrl+shift+v", "shift+Insert").
struct KeyChord {
  std::vector<std::string> modifiers;  // as written, e.g. "ctrl", "shift"
  std::string key;                     // an X keysym name, e.g. "v", "Insert"
};

// nullopt when `keys` is not a chord: empty, an empty part ("ctrl++v"), or a
// modifier none of the tools knows (ctrl, control, shift, alt, super).
std::optional<KeyChord> ParseKeyChord(std::string_view keys);

// The chord in the notation ParseKeyChord reads.
std::string KeyChordText(const KeyChord& chord);

struct KeystrokeOutcome {
  bool sent = false;
  // When not sent: why, for the user (no display, no tool installed, the
  // compositor refused every tool, ...).
  std::string reason;
};

// Sends `chord` once, as if typed, and waits for the tool to finish. Any
// modifier the user still holds (the hotkey's own) is released first where
// the tool can do that (xdotool). Blocks the calling thread only.
KeystrokeOutcome SendKeystroke(const KeyChord& chord);

}  // namespace vantrel

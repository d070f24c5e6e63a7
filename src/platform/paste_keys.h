// The paste keystroke, sent to the window that has the keyboard focus by the
// way the session lets us: XTest under X11; under Wayland mutter's remote
// desktop (GNOME), else wtype where the compositor offers a virtual keyboard,
// else ydotool where its daemon runs.
#pragma once

#include <cstdint>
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

// nullopt when `keys` is not a chord: empty, an empty part ("ctrl++v"), a
// modifier other than ctrl, control, shift, alt and super, or a key that is
// neither one character nor a key name KeysymOf knows.
std::optional<KeyChord> ParseKeyChord(std::string_view keys);

// The chord in the notation ParseKeyChord reads.
std::string KeyChordText(const KeyChord& chord);

// Its keysyms, modifiers first; only for a chord ParseKeyChord made.
std::vector<uint32_t> KeysymsOf(const KeyChord& chord);

struct KeystrokeOutcome {
  bool sent = false;
  // When not sent: why, for the user (no display, no tool installed, the
  // compositor refused every way, ...).
  std::string reason;
};

// Whether a Wayland session has a way to send a keystroke: mutter's remote
// desktop, wtype, or ydotool's daemon.
bool WaylandKeystrokeRouteExists();

// Sends `chord` once, as if typed, and returns once it was delivered. Any
// modifier the user still holds (the hotkey's own) is released first where
// the way allows (X11). Blocks the calling thread only.
KeystrokeOutcome SendKeystroke(const KeyChord& chord);

}  // namespace vantrel

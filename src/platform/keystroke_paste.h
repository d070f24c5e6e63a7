// Pasting an answer into the focused window as a person would: the answer on
// the clipboard, then the paste keystroke, then the person's own clipboard
// text put back once the window has taken the answer, so that a paste never
// spends what they had copied. Terminals get the keystroke they paste with.
//
// Threads: any; one call at a time per thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/paste_keys.h"

namespace vantrel {

struct KeystrokePasteOutcome {
  enum class How {
    kPasted,         // the keystroke went to the focused window
    kNoKeystroke,    // no keystroke could be sent: the answer stays on the clipboard
    kNoClipboard,    // the answer could not even be put on the clipboard
  };
  How how = How::kNoClipboard;
  KeyChord keys;       // the keystroke meant, for "paste it with ..."
  std::string reason;  // unless kPasted: why
};

// Whether this session has a way to send a keystroke at all (X11 with XTest,
// mutter's remote desktop, a virtual keyboard for wtype, ydotool's daemon).
bool KeystrokeRouteExists();

// Pastes `answer`. `keys` chooses the keystroke; nullopt lets the focused
// window choose it (ctrl+v, or a terminal's own). Waits until the window has
// taken the answer, or a few seconds at most, before it puts the user's
// clipboard back.
KeystrokePasteOutcome PasteByKeystroke(std::string_view answer, const std::optional<KeyChord>& keys);

}  // namespace vantrel

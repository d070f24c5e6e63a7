#include "platform/keystroke_paste.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/clipboard.h"
#include "platform/x11_keys.h"
#include "platform/x11_selection.h"

namespace vantrel {
namespace {

using std::chrono::steady_clock;

// How long the focused window gets to ask for the answer before the user's
// clipboard comes back: a window that never pastes (a key it ignores) must
// not keep the command, and one that is slow must not get the old text.
constexpr std::chrono::seconds kTakeBound{3};
// Reading what the user had, and taking the selection.
constexpr std::chrono::seconds kSelectionBound{2};
// Some applications ask for the answer more than once (VTE terminals do):
// it stays until they have been quiet this long.
constexpr std::chrono::milliseconds kQuietAfterTaken{200};

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

struct WindowPaste {
  KeyChord keys;
  ClipboardSelection from = ClipboardSelection::kClipboard;
};

// Terminals take ctrl+v as a key of their own; these paste with another
// chord, and xterm and urxvt paste the primary selection rather than the
// clipboard. By the class the application gives its windows.
struct TerminalPaste {
  const char* window_class;
  WindowPaste paste;
};
const TerminalPaste kTerminals[] = {
    {"XTerm", {{{"shift"}, "Insert"}, ClipboardSelection::kPrimary}},
    {"UXTerm", {{{"shift"}, "Insert"}, ClipboardSelection::kPrimary}},
    {"URxvt", {{{"shift"}, "Insert"}, ClipboardSelection::kPrimary}},
    {"Gnome-terminal", {{{"ctrl", "shift"}, "v"}}},
    {"gnome-terminal-server", {{{"ctrl", "shift"}, "v"}}},
    {"Xfce4-terminal", {{{"ctrl", "shift"}, "v"}}},
    {"Mate-terminal", {{{"ctrl", "shift"}, "v"}}},
    {"Tilix", {{{"ctrl", "shift"}, "v"}}},
    {"Terminator", {{{"ctrl", "shift"}, "v"}}},
    {"Lxterminal", {{{"ctrl", "shift"}, "v"}}},
    {"Sakura", {{{"ctrl", "shift"}, "v"}}},
    {"Guake", {{{"ctrl", "shift"}, "v"}}},
    {"kgx", {{{"ctrl", "shift"}, "v"}}},
    {"konsole", {{{"ctrl", "shift"}, "v"}}},
    {"kitty", {{{"ctrl", "shift"}, "v"}}},
    {"Alacritty", {{{"ctrl", "shift"}, "v"}}},
};
const WindowPaste kOrdinaryPaste{{{"ctrl"}, "v"}, ClipboardSelection::kClipboard};

WindowPaste PasteFor(const std::optional<std::string>& window_class) {
  if (window_class) {
    for (const TerminalPaste& terminal : kTerminals) {
      if (strcasecmp(window_class->c_str(), terminal.window_class) == 0) return terminal.paste;
    }
  }
  return kOrdinaryPaste;
}

// The answer waits on the clipboard, served by a helper that outlives us.
KeystrokePasteOutcome LeaveOnClipboard(std::string_view answer, const KeyChord& keys, std::string reason) {
  if (!WriteClipboard(ClipboardSelection::kClipboard, answer)) {
    return {KeystrokePasteOutcome::How::kNoClipboard, keys, reason + ", and no clipboard took the answer"};
  }
  return {KeystrokePasteOutcome::How::kNoKeystroke, keys, std::move(reason)};
}

KeystrokePasteOutcome PasteOnX11(std::string_view answer, const std::optional<KeyChord>& keys) {
  std::string error;
  std::optional<X11Display> display = X11Display::Open(&error);
  if (!display) return {KeystrokePasteOutcome::How::kNoClipboard, keys.value_or(kOrdinaryPaste.keys), error};
  const std::optional<xcb_window_t> focus = FocusedWindow(*display);
  const WindowPaste paste = keys ? WindowPaste{*keys, ClipboardSelection::kClipboard}
                                 : PasteFor(focus ? WindowClass(*display, *focus) : std::nullopt);
  const xcb_atom_t selection =
      paste.from == ClipboardSelection::kPrimary ? xcb_atom_t{XCB_ATOM_PRIMARY} : display->Atom("CLIPBOARD");

  const SelectionReading previous = ReadSelectionText(*display, selection, steady_clock::now() + kSelectionBound);
  std::optional<SelectionOffer> offer =
      SelectionOffer::Take(*display, selection, std::string(answer), steady_clock::now() + kSelectionBound);
  if (!offer) return {KeystrokePasteOutcome::How::kNoClipboard, paste.keys, "the X server did not give us the clipboard"};
  std::string reason;
  if (!SendChordWithXTest(*display, KeysymsOf(paste.keys), &reason)) {
    return LeaveOnClipboard(answer, paste.keys, std::move(reason));
  }
  const std::optional<uint32_t> client = focus ? std::optional<uint32_t>(display->ClientOf(*focus)) : std::nullopt;
  SelectionOffer::Served served = offer->ServeUntil(steady_clock::now() + kTakeBound, client);
  while (served == SelectionOffer::Served::kToClient) {
    served = offer->ServeUntil(steady_clock::now() + kQuietAfterTaken, client);
  }
  // What the user had comes back through a helper that serves it after we
  // have gone; meanwhile a window that asks again still gets the answer.
  if (previous.text) WriteClipboard(paste.from, *previous.text);
  return {KeystrokePasteOutcome::How::kPasted, paste.keys, ""};
}

KeystrokePasteOutcome PasteOnWayland(std::string_view answer, const std::optional<KeyChord>& keys) {
  const KeyChord chord = keys.value_or(kOrdinaryPaste.keys);
  const std::optional<std::string> previous = ReadClipboard(ClipboardSelection::kClipboard);
  std::optional<WaylandPasteOnce> served = WaylandPasteOnce::Serve(answer);
  if (!served) return LeaveOnClipboard(answer, chord, "wl-copy could not take the clipboard");
  const KeystrokeOutcome sent = SendKeystroke(chord);
  if (!sent.sent) return LeaveOnClipboard(answer, chord, sent.reason);
  served->WaitUntilTaken(steady_clock::now() + kTakeBound);
  if (previous) WriteClipboard(ClipboardSelection::kClipboard, *previous);
  return {KeystrokePasteOutcome::How::kPasted, chord, ""};
}

}  // namespace

bool KeystrokeRouteExists() {
  if (IsSet("WAYLAND_DISPLAY")) return WaylandKeystrokeRouteExists();
  return IsSet("DISPLAY");
}

KeystrokePasteOutcome PasteByKeystroke(std::string_view answer, const std::optional<KeyChord>& keys) {
  // Wayland first: under XWayland DISPLAY is set too, but X reaches only the
  // X clients.
  if (IsSet("WAYLAND_DISPLAY")) return PasteOnWayland(answer, keys);
  return PasteOnX11(answer, keys);
}

}  // namespace vantrel

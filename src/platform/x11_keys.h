// The keyboard of an X display: which window has the focus, and a chord sent
// to it through the XTest extension, as if typed.
//
// Threads: as the X11Display used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11_display.h"

namespace vantrel {

// The focused window: the input focus, or the window manager's active
// window when the focus follows the pointer. nullopt when none is.
std::optional<xcb_window_t> FocusedWindow(X11Display& display);

// The class of `window`'s application (WM_CLASS, looked for on it and the
// windows above it): "XTerm", "Gnome-terminal", ... nullopt when unnamed.
std::optional<std::string> WindowClass(X11Display& display, xcb_window_t window);

// Presses `keysyms` in order and releases them in reverse, after letting go
// of any modifier still held (the hotkey's own), and waits until the server
// has them. false, with `reason` set, without XTest or when a key is on no
// key of the keyboard.
bool SendChordWithXTest(X11Display& display, const std::vector<uint32_t>& keysyms, std::string* reason);

}  // namespace vantrel

// Keys sent through GNOME's compositor itself: mutter's remote-desktop
// interface on the session bus, which GNOME on Wayland offers without asking
// the user (its portal asks every time), where no virtual keyboard is.
//
// Threads: any; each call uses a bus connection of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// Whether mutter's remote desktop is on the session bus now.
bool MutterRemoteDesktopRuns();

// Presses `keysyms` in order and releases them in reverse in a remote-desktop
// session of its own, which ends before it returns. false, with `reason`
// set, when there is no session bus or mutter refused.
bool SendChordWithMutter(const std::vector<uint32_t>& keysyms, std::string* reason);

}  // namespace vantrel

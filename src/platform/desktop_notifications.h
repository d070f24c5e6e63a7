// Desktop notifications through org.freedesktop.Notifications on the session
// bus, the way a failure reaches a user who started a service from a hotkey
// or a menu, with no terminal to read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

struct DesktopNotification {
  std::string app_name = "vantrel";
  std::string summary;  // one line
  std::string body;     // plain text; the server may show markup, so <, > and & are escaped
  std::string icon = "dialog-error";
  uint32_t replaces = 0;  // a notification shown before, to take the place of; 0: none
};

// Shows `notification` and returns without waiting for it to close: the
// number the server gave it. nullopt, with `error` saying why, when there is
// no session bus or no notification server on it.
// Threads: any; each call opens a bus connection of its own.
std::optional<uint32_t> ShowDesktopNotification(const DesktopNotification& notification, std::string* error);

}  // namespace vantrel

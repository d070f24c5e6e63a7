// Desktop notifications through org.freedesktop.Notifications on the session
// bus, the way a failure reaches a user who started a service from a hotkey
// or a menu, with no terminal to read.
#pragma once

#include <string>

namespace vantrel {

struct DesktopNotification {
  std::string app_name = "vantrel";
  std::string summary;  // one line
  std::string body;     // plain text; the server may show markup, so <, > and & are escaped
  std::string icon = "dialog-error";
};

// Shows `notification` and returns without waiting for it to close. false,
// with `error` saying why, when there is no session bus or no notification
// server on it.
bool ShowDesktopNotification(const DesktopNotification& notification, std::string* error);

}  // namespace vantrel

// Desktop notifications: org.freedesktop.Notifications on the session bus.
#pragma once

#include <string>

namespace vantrel {

// Shows a notification with `summary` and `body` (plain text) and returns
// once the notification service took it. False, after one log line saying
// why, when there is no session bus or no service answers. Any thread.
bool SendDesktopNotification(const std::string& summary, const std::string& body);

}  // namespace vantrel

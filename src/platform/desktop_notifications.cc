#include "platform/desktop_notifications.h"

#include <cstdint>

#include "platform/session_bus.h"

namespace vantrel {
namespace {

// Servers may read the body as a subset of HTML.
std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else if (c == '&') {
      escaped += "&amp;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// How long the server shows it: the server's own choice.
constexpr int32_t kServerDefaultTimeout = -1;

}  // namespace

std::optional<uint32_t> ShowDesktopNotification(const DesktopNotification& notification, std::string* error) {
  const Result<SdBus> bus = OpenSessionBus();
  if (!bus) {
    *error = "no session bus: " + bus.error().Describe();
    return std::nullopt;
  }
  SdBusError bus_error;
  sd_bus_message* raw_reply = nullptr;
  const std::string body = EscapeMarkup(notification.body);
  const int r = sd_bus_call_method(
      bus->get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", bus_error.get(), &raw_reply, "susssasa{sv}i", notification.app_name.c_str(), notification.replaces,
      notification.icon.c_str(), notification.summary.c_str(), body.c_str(), 0, 0, kServerDefaultTimeout);
  const SdBusMessage reply(raw_reply);
  if (r < 0) {
    *error = bus_error.IsSet() ? bus_error.message() : SdBusStrerror(r);
    return std::nullopt;
  }
  uint32_t id = 0;
  if (sd_bus_message_read(reply.get(), "u", &id) < 0) {
    *error = "the notification server gave an answer of another kind";
    return std::nullopt;
  }
  return id;
}

}  // namespace vantrel

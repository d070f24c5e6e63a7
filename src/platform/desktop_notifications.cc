#include "platform/desktop_notifications.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/log.h"

namespace vantrel {
namespace {

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

// A notification shown for five seconds, unless the desktop decides otherwise.
constexpr std::int32_t kExpireMilliseconds = 5000;

}  // namespace

bool SendDesktopNotification(const std::string& summary, const std::string& body) {
  sd_bus* raw_bus = nullptr;
  int status = sd_bus_open_user(&raw_bus);
  std::unique_ptr<sd_bus, BusCloser> bus(raw_bus);
  if (status < 0) {
    NSLog("Cannot show a notification: no session bus (" + std::string(std::strerror(-status)) + ")");
    return false;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* raw_reply = nullptr;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  status = sd_bus_call_method(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                              "org.freedesktop.Notifications", "Notify", &error, &raw_reply, "susssasa{sv}i",
                              "Vantrel", std::uint32_t{0}, "", summary.c_str(), body.c_str(), 0, 0,
                              kExpireMilliseconds);
  std::unique_ptr<sd_bus_message, MessageUnref> reply(raw_reply);
  if (status < 0) {
    NSLog("Cannot show a notification: " +
          std::string(error.message != nullptr ? error.message : std::strerror(-status)));
  }
  sd_bus_error_free(&error);
  return status >= 0;
}

}  // namespace vantrel

#include "support/notification_server.h"

namespace vantrel::test {
NotificationServer::NotificationServer() {
  sd_bus* raw = nullptr;
  if (sd_bus_open_user(&raw) < 0) return;
  bus_.reset(raw);
  sd_bus_slot* slot = nullptr;
  static const sd_bus_vtable kMethods[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &NotificationServer::OnNotify, 0),
      SD_BUS_VTABLE_END,
  };
  sd_bus_add_object_vtable(bus_.get(), &slot, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                           kMethods, this);
  slot_.reset(slot);
  sd_bus_request_name(bus_.get(), "org.freedesktop.Notifications", 0);
  thread_ = std::thread([this] {
    while (!stop_) {
      if (sd_bus_process(bus_.get(), nullptr) > 0) continue;
      sd_bus_wait(bus_.get(), 50'000);
    }
  });
}

NotificationServer::~NotificationServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<NotificationServer::Shown> NotificationServer::shown() const {
  const std::lock_guard lock(mutex_);
  return shown_;
}

int NotificationServer::OnNotify(sd_bus_message* call, void* userdata, sd_bus_error*) {
  auto* self = static_cast<NotificationServer*>(userdata);
  const char* app = nullptr;
  const char* icon = nullptr;
  const char* summary = nullptr;
  const char* body = nullptr;
  Shown shown;
  if (sd_bus_message_read(call, "susss", &app, &shown.replaces, &icon, &summary, &body) >= 0) {
    shown.summary = summary;
    shown.body = body;
  }
  {
    const std::lock_guard lock(self->mutex_);
    shown.id = shown.replaces != 0 ? shown.replaces : static_cast<uint32_t>(self->shown_.size() + 1);
    self->shown_.push_back(shown);
  }
  return sd_bus_reply_method_return(call, "u", shown.id);
}

}  // namespace vantrel::test

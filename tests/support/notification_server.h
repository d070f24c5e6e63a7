// A desktop notification server of the test's own on its session bus,
// recording each notification it is asked to show.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sd_bus_handles.h"

namespace vantrel::test {

class NotificationServer {
 public:
  struct Shown {
    uint32_t id = 0;
    uint32_t replaces = 0;
    std::string summary;
    std::string body;
  };

  // Takes org.freedesktop.Notifications on the bus DBUS_SESSION_BUS_ADDRESS
  // names, and answers on a thread of its own until destroyed.
  NotificationServer();
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  std::vector<Shown> shown() const;

 private:
  static int OnNotify(sd_bus_message* call, void* userdata, sd_bus_error* error);

  SdBus bus_;
  SdBusSlot slot_;
  std::thread thread_;
  std::atomic<bool> stop_ = false;
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;  // guarded by mutex_
};

}  // namespace vantrel::test

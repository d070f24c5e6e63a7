// Owners for sd-bus objects, so that every connection, message, slot and error
// is released on every path.
#pragma once

#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>
#include <string>

namespace vantrel {

struct SdBusCloser {
  // Flushes what is queued (a reply to the last request), then closes.
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct SdBusMessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SdBusSlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
struct SdBusCredsUnref {
  void operator()(sd_bus_creds* creds) const { sd_bus_creds_unref(creds); }
};

using SdBus = std::unique_ptr<sd_bus, SdBusCloser>;
using SdBusMessage = std::unique_ptr<sd_bus_message, SdBusMessageUnref>;
using SdBusSlot = std::unique_ptr<sd_bus_slot, SdBusSlotUnref>;
using SdBusCreds = std::unique_ptr<sd_bus_creds, SdBusCredsUnref>;

// An sd_bus_error that frees itself.
class SdBusError {
 public:
  SdBusError() = default;
  ~SdBusError() { sd_bus_error_free(&error_); }
  SdBusError(const SdBusError&) = delete;
  SdBusError& operator=(const SdBusError&) = delete;

  sd_bus_error* get() { return &error_; }
  bool IsSet() const { return sd_bus_error_is_set(&error_) != 0; }
  bool HasName(const char* name) const { return sd_bus_error_has_name(&error_, name) != 0; }
  std::string name() const { return error_.name != nullptr ? error_.name : ""; }
  std::string message() const { return error_.message != nullptr ? error_.message : ""; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// The text of a negative errno-style result, as sd-bus functions return them.
inline std::string SdBusStrerror(int negative_errno) { return std::strerror(-negative_errno); }

}  // namespace vantrel

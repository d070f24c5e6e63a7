#include "platform/session_bus.h"

namespace vantrel {

Result<SdBus> OpenSessionBus() {
  sd_bus* raw = nullptr;
  const int r = sd_bus_open_user(&raw);
  SdBus bus(raw);
  if (r < 0) return SystemError{"sd_bus_open_user", "", -r};
  return bus;
}

bool NameHasOwner(sd_bus* bus, const char* name) {
  sd_bus_message* raw = nullptr;
  const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", nullptr, &raw, "s", name);
  const SdBusMessage reply(raw);
  int owned = 0;
  return r >= 0 && sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned != 0;
}

}  // namespace vantrel

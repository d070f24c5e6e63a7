// The one registration of the service process, shared by the run loop and
// the methods it serves. Internal to src/bus.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <string>
#include <unordered_map>

#include "formats/property_list.h"
#include "platform/sd_bus_handles.h"
#include "bus/services.h"

namespace vantrel {

// The connection that owns the bus name and the exported object. An empty
// connection means nothing to serve.
struct Registration {
  SdBus bus;
  SdBusSlot object;  // declared after `bus`, so released before it
  ServicesProvider* provider = nullptr;
  std::string bus_name;
  bool quit_requested = false;  // Quit was called: end once it is answered
  std::chrono::steady_clock::time_point last_request = std::chrono::steady_clock::now();
  // Whether each caller, by its unique bus name, runs as our user. The bus
  // never gives a unique name to a second connection, so a verdict holds as
  // long as this connection does (another bus may hand the same names out).
  std::unordered_map<std::string, bool> caller_is_our_user;

  void end() {
    object.reset();
    bus.reset();
    provider = nullptr;
    quit_requested = false;
    caller_is_our_user.clear();
  }
};

Registration& CurrentRegistration();

// The main bundle's Info.plist for the request about to be looked up, read
// again where it changed since it was last read. Where it is gone, the
// bundle was removed or moved: the service ends once the requests already
// sent are answered, and updates the installed services before, so that the
// bus starts the right program next time.
const plist::Dictionary& InfoForRequest(Registration& registration);

// The interface the registration exports: Perform, PerformFd, Request, Quit.
extern const sd_bus_vtable kServiceVtable[];

}  // namespace vantrel

// The one registration of the service process, shared by the run loop and
// the methods it serves. Internal to src/bus.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <string>

#include "bus/sd_bus_handles.h"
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

  void end() {
    object.reset();
    bus.reset();
    provider = nullptr;
    quit_requested = false;
  }
};

Registration& CurrentRegistration();

// The interface the registration exports: Perform, PerformFd, Request, Quit.
extern const sd_bus_vtable kServiceVtable[];

}  // namespace vantrel

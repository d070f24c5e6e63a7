// The one registration of the service process, shared by the run loop and
// the methods it serves. Internal to src/bus.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "formats/property_list.h"
#include "bus/pasteboard_wire.h"
#include "bus/request_outcome.h"
#include "bus/services.h"
#include "platform/sd_bus_handles.h"

namespace vantrel {

enum class Method { kPerform, kPerformFd, kRequest };

// A request read off the bus, waiting for its turn.
struct PendingRequest {
  SdBusMessage call;  // a reference of our own: it is answered later
  Method method = Method::kPerform;
  std::string title;
  std::string user_data;  // from our own declaration, never from the caller
  PasteboardContents contents;
  RequestOptions options;
  std::optional<std::chrono::milliseconds> entry_timeout;  // NSTimeout
  size_t max_bytes = 0;
};

// The connection that owns the bus name and the exported object. An empty
// connection means nothing to serve.
struct Registration {
  SdBus bus;
  SdBusSlot object;  // declared after `bus`, so released before it
  ServicesProvider* provider = nullptr;
  std::string bus_name;
  bool quit_requested = false;  // Quit was called: end once it is answered
  // The start of the idle time: the last request's arrival or answer.
  std::chrono::steady_clock::time_point last_request = std::chrono::steady_clock::now();
  std::deque<PendingRequest> pending;  // read, not yet served
  // Whether each caller, by its unique bus name, runs as our user. The bus
  // never gives a unique name to a second connection, so a verdict holds as
  // long as this connection does (another bus may hand the same names out).
  std::unordered_map<std::string, bool> caller_is_our_user;

  void End() {
    object.reset();
    bus.reset();
    provider = nullptr;
    quit_requested = false;
    pending.clear();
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
// Its methods only read a request and queue it; ServePending runs it.
extern const sd_bus_vtable kServiceVtable[];

// Serves the oldest pending request and answers it; outside any bus
// callback, so that the bus can be read meanwhile. After Quit a pending
// request is answered as stopped, without running.
void ServePending(Registration& registration);

}  // namespace vantrel

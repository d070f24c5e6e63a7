// The Services mechanism: NSRegisterServicesProvider, NSUpdateDynamicServices
// and the run loop, on the D-Bus session bus.
#pragma once

#include <optional>
#include <string>

#include "bus/pasteboard.h"
#include "bus/request_context.h"

namespace vantrel {

// What receives the requests: doServiceWork:userData:error:, with the
// request's context (its deadline and cancel, its outcome, its log).
class ServicesProvider {
 public:
  virtual ~ServicesProvider() = default;
  // `error` is left untouched unless the handler stores its error text there.
  // A request that `request` says was stopped leaves the pasteboard as it
  // came. May throw PlatformException; the message layer answers such a
  // request with a failure and goes on serving.
  virtual void doServiceWork(Pasteboard& pasteboard, const std::string& user_data, std::optional<std::string>* error,
                             RequestContext& request) = 0;
};

// Claims the bus name of `port_name` on the session bus and exports the
// service object; requests then reach `provider` from the run loop. Failures
// (no bus, name taken) are logged, and the run loop then has nothing to serve.
// True when the name was claimed.
bool NSRegisterServicesProvider(ServicesProvider& provider, const std::optional<std::string>& port_name);

// Writes the bus activation files for every installed service, removes our
// stale ones, and, when that changed any, asks the bus to reload its
// configuration. Logs the other installed bundles that declare this
// service's port name. True when the activation folder holds what it should; each
// failure is logged.
bool NSUpdateDynamicServices();

class RunLoop {
 public:
  static RunLoop& currentRunLoop();
  void configureAsServer();
  // Has run() call NSUpdateDynamicServices once nothing waits to be served:
  // a service the bus started for a request serves that request first. It
  // runs before run() returns at the latest.
  void UpdateDynamicServicesWhenIdle() { update_pending_ = true; }
  // Serves requests one at a time on this thread, in the order they came;
  // the bus is still read while one is served, so that Quit and a requester
  // that leaves can stop it. Returns when nothing is left to serve (no
  // registration, Quit, idle exit, or the bus went away).
  void run();

 private:
  bool update_pending_ = false;
};

}  // namespace vantrel

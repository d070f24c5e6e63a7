// The requester's side of the Services mechanism: sending a service a request
// on the session bus, as a Services menu does, and asking it to stop.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>

#include "base/result.h"
#include "bus/pasteboard.h"
#include "bus/request_outcome.h"
#include "platform/sd_bus_handles.h"

namespace vantrel {

enum class RequestStatus {
  kServed,         // the service served the request; its outcome says how
  kNoSuchService,  // the service offers nothing under the title
  kUnreachable,    // no session bus, or the service could not be started or reached
  kRefused,        // the service could not serve it (too large, unreadable, a script that cannot start)
};

struct RequestResult {
  RequestStatus status = RequestStatus::kServed;
  std::string message;     // what went wrong, unless kServed
  RequestOutcome outcome;  // with kServed
};

// A connection to the session bus for sending requests. One thread.
class ServiceConnection {
 public:
  // A connection of its own, its handshake done; the error is that of
  // sd_bus_open_user or sd_bus_get_unique_name when there is no session bus.
  static Result<ServiceConnection> Open();

  // Sends `pasteboard` to the service serving `port_name`, under `title`, by
  // Request (every value as a descriptor); the bus starts the service first
  // if it is not running, and it is sent only once the name's owner is
  // known to run as our own user. When served, the pasteboard becomes the service's
  // pasteboard; otherwise it is left as it was. Sent once, never again.
  // Without a timeout it waits as long as the service takes: a script or a
  // prompt may run for minutes.
  RequestResult Request(const std::string& port_name, const std::string& title, Pasteboard& pasteboard,
                        const RequestOptions& options);

  // The process serving `port_name` now; nullopt when none is (none is started).
  std::optional<pid_t> RunningProcess(const std::string& port_name);

  // Asks a running service to quit (never starts one) and waits until its
  // bus name is free, so that the next request starts a new process. false,
  // with `error` saying why, when it would not go.
  bool Quit(const std::string& port_name, std::string* error);

 private:
  explicit ServiceConnection(SdBus bus) : bus_(std::move(bus)) {}
  // The unique name of the connection that owns `bus_name` (started by the
  // bus if it is not running) when it runs with our effective uid; nullopt,
  // with `error` saying why, otherwise.
  std::optional<std::string> OwnerIfOurs(const std::string& bus_name, std::string* error);
  SdBus bus_;
  std::map<std::string, std::string> checked_owners_;  // bus name -> the unique name checked
};

}  // namespace vantrel

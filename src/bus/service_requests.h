// The requester's side of the Services mechanism: sending a service a request
// on the session bus, as a Services menu does.
#pragma once

#include <optional>
#include <string>

#include "bus/pasteboard.h"
#include "bus/sd_bus_handles.h"

namespace vantrel {

enum class PerformOutcome {
  kPerformed,      // the service answered; the pasteboard holds its answer
  kServiceError,   // the service answered with its own error text
  kNoSuchService,  // no installed service, or not the service itself, has the title
  kUnreachable,    // no session bus, or the service could not be started or reached
  kFailed,         // the service failed while serving the request
};

struct PerformResult {
  PerformOutcome outcome = PerformOutcome::kPerformed;
  std::string message;  // the service's error text, or what went wrong
};

// Selections from this size on travel as file descriptors, not inline.
inline constexpr size_t kDescriptorTransportThreshold = 64 * 1024;

// A connection to the session bus for sending requests.
class ServiceConnection {
 public:
  // nullopt, with `error` saying why, when there is no session bus.
  static std::optional<ServiceConnection> Open(std::string* error);

  // Sends `pasteboard` to the service serving `port_name`, under `title`; the
  // bus starts the service first if it is not running. On an answer (with or
  // without the service's error text) the pasteboard becomes the service's
  // pasteboard; otherwise it is left as it was. Inline below
  // kDescriptorTransportThreshold, by descriptors from there on and when the
  // service finds its answer too large to send inline. Waits as long as the
  // service takes: a script or a prompt may run for minutes.
  PerformResult perform(const std::string& port_name, const std::string& title, Pasteboard& pasteboard);

 private:
  explicit ServiceConnection(SdBus bus) : bus_(std::move(bus)) {}
  SdBus bus_;
};

}  // namespace vantrel

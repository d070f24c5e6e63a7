// What a request did besides its answer, as the Request method reports it,
// and the request in hand as the parts that serve it see it: where they
// report, and when they must give up.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The error text of a request whose script the user cancelled (AppleScript's
// error -128): no failure to show, only the selection left as it was.
inline constexpr char kRequestCancelled[] = "cancelled";

// Each member is reported only when it applies. The service's behaviour
// never depends on it: it only says what happened.
struct RequestOutcome {
  bool answered = false;                   // the answer was written to the pasteboard
  std::optional<std::string> error;        // the error text the handler stored
  std::optional<int> exit_status;          // of an executable script
  std::optional<int> signal;               // the signal that ended the script
  std::optional<std::string> stderr_tail;  // the last bytes the script wrote to stderr
  bool timed_out = false;                  // the deadline passed
  std::vector<std::string> log;            // the service's log lines of this request
};

// The options a requester gives Request.
struct RequestOptions {
  std::optional<uint32_t> timeout_ms;  // nullopt: the entry's NSTimeout, else none
  bool log = false;                    // send back the request's log lines
};

// The request the run loop serves right now. Run-loop thread only.
struct RequestInHand {
  RequestOutcome outcome;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Becomes readable when the requester may have left the bus; -1 for none.
  // Poll it beside the script's pipes and then ask `requester_gone`.
  int requester_fd = -1;
  std::function<bool()> requester_gone = [] { return false; };

  // Whether the script must stop now: the deadline passed or the requester
  // left. Records a passed deadline in the outcome.
  bool mustStop();
};

// The request in hand, or null between requests (and in print mode).
RequestInHand* CurrentRequest();

// Makes `request` the request in hand for its lifetime.
class ScopedRequestInHand {
 public:
  explicit ScopedRequestInHand(RequestInHand* request);
  ~ScopedRequestInHand();
  ScopedRequestInHand(const ScopedRequestInHand&) = delete;
  ScopedRequestInHand& operator=(const ScopedRequestInHand&) = delete;
};

// The options dictionary (a{sv}) on the wire. Unknown keys are passed over;
// a known key of the wrong type is an error. Negative errno-style results.
int AppendRequestOptions(sd_bus_message* message, const RequestOptions& options);
int ReadRequestOptions(sd_bus_message* message, RequestOptions* options);

// The outcome dictionary (a{sv}) on the wire, each key present only when it
// applies. Negative errno-style results.
int AppendRequestOutcome(sd_bus_message* message, const RequestOutcome& outcome);
int ReadRequestOutcome(sd_bus_message* message, RequestOutcome* outcome);

}  // namespace vantrel

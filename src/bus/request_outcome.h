// What a request did besides its answer, as the Request method reports it,
// and the options a requester gives it.
#pragma once

#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

inline constexpr size_t kStderrTailLimit = 64 * 1024;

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
  std::optional<std::string> stderr_tail;  // the last kStderrTailLimit bytes the script wrote to stderr
  bool timed_out = false;                  // the deadline passed
  std::vector<std::string> log;            // the service's log lines of this request
};

// The options a requester gives Request.
struct RequestOptions {
  std::optional<uint32_t> timeout_ms;  // nullopt: the entry's NSTimeout, else none
  bool log = false;                    // send back the request's log lines
};

// The options dictionary (a{sv}) on the wire. Unknown keys are passed over;
// a known key of the wrong type is an error. Negative errno-style results.
int AppendRequestOptions(sd_bus_message* message, const RequestOptions& options);
int ReadRequestOptions(sd_bus_message* message, RequestOptions* options);

// The outcome dictionary (a{sv}) on the wire, each key present only when it
// applies; the error text and log lines go as valid UTF-8 (U+FFFD for any
// other byte). Negative errno-style results.
int AppendRequestOutcome(sd_bus_message* message, const RequestOutcome& outcome);
int ReadRequestOutcome(sd_bus_message* message, RequestOutcome* outcome);

}  // namespace vantrel

// What a request did besides its answer, as the Request method reports it,
// and the options a requester gives it. Their form on the bus is in
// request_outcome_wire.h.
#pragma once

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

}  // namespace vantrel

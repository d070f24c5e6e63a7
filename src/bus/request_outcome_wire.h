// The request's options and its outcome as dictionaries (a{sv}) on the bus.
#pragma once

#include <systemd/sd-bus.h>

#include "bus/request_outcome.h"

namespace vantrel {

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

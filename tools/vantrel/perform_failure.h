// What `vantrel perform` tells the user when a request fails: on standard
// error, and as a desktop notification where no one reads standard error.
#pragma once

#include <optional>
#include <string>

#include "bus/request_outcome.h"

namespace vantrel::tool {

enum class NotifyMode { kWithoutTerminal, kAlways, kNever };

// Why a served request did not give the answer it should have, in one line;
// nullopt when it did. `returns_text`: the service declares NSReturnTypes.
std::optional<std::string> FailureOf(const RequestOutcome& outcome, bool returns_text);

// Prints "vantrel: <title>: <reason>" and the script's stderr tail, and shows
// the notification that `mode` asks for (kWithoutTerminal: only when standard
// error is not a terminal).
void ReportFailure(const std::string& title, const std::string& reason, const std::optional<std::string>& stderr_tail,
                   NotifyMode mode);

}  // namespace vantrel::tool

// Running a script's handler "process" the way the service does, for tests.
#pragma once

#include <optional>
#include <string>

#include "applescript/apple_script.h"
#include "formats/property_list.h"

namespace vantrel::test {

struct ProcessOutcome {
  std::optional<AppleEventDescriptor> reply;
  std::optional<plist::Dictionary> error;  // the error information, when it failed

  // The reply's text, or nullopt.
  std::optional<std::string> text() const { return reply ? reply->stringValue() : std::nullopt; }
  // NSAppleScriptErrorNumber, or 0 when there was no error.
  long errorNumber() const;
  std::string errorMessage() const;
};

// Compiles `source` and calls its handler "process" with `input` as the one
// parameter. A script that does not compile gives its error information.
ProcessOutcome RunProcess(const std::string& source, const std::string& input,
                          applescript::RunOptions options = {});

// The same for the body of `on process(input)`.
ProcessOutcome RunBody(const std::string& body, const std::string& input = "", applescript::RunOptions options = {});

}  // namespace vantrel::test

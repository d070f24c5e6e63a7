// Running a script's handler "process" the way the service does, for tests.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "applescript/apple_script.h"
#include "formats/property_list.h"

namespace vantrel::test {

struct ProcessOutcome {
  std::optional<AppleEventDescriptor> reply;
  std::optional<plist::Dictionary> error;  // the error information, when it failed

  // The reply's text, or nullopt.
  std::optional<std::string> text() const { return reply ? reply->stringValue() : std::nullopt; }
  // NSAppleScriptErrorNumber, or 0 when there was no error.
  long ErrorNumber() const;
  std::string ErrorMessage() const;
};

// Calls `handler` in `script` with `arguments` (the positional parameters) by
// the subroutine event the service sends; the reply, or nullopt with
// *error_info set.
std::optional<AppleEventDescriptor> CallHandler(AppleScript& script, const std::string& handler,
                                                const AppleEventDescriptor& arguments,
                                                std::optional<plist::Dictionary>* error_info);

// Compiles `source` and calls its handler "process" with `input` as the one
// parameter. A script that does not compile gives its error information.
ProcessOutcome RunProcess(const std::string& source, const std::string& input,
                          applescript::RunOptions options = {});

// The same for the body of `on process(input)`.
ProcessOutcome RunBody(const std::string& body, const std::string& input = "", applescript::RunOptions options = {});

// One case of a table of scripts: a handler body (or a whole script), its
// input, and the text it answers or the error number it raises.
struct Case {
  const char* name;
  std::string source;  // the body of `on process(input)`, or a whole script
  std::string input;
  std::variant<std::string, int> expected;  // the reply's text, or an error number
};

inline std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// Checks an outcome against the case's expectation.
void ExpectOutcome(const ProcessOutcome& outcome, const Case& c);

}  // namespace vantrel::test

// callThroughToScript:withData:expectingOutput: runs the service's script once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "locate/script_resolver.h"
#include "platform/payload.h"

namespace vantrel {

class ScriptRunner {
 public:
  // `resolver` names the file to run; it must outlive the runner. Called on
  // the service's thread.
  explicit ScriptRunner(ScriptResolver& resolver) : resolver_(resolver) {}

  // Runs the script for `script_name` once on `data` (nullopt: no input bytes
  // at all). An AppleScript's "process" handler gives its text; an executable
  // gives what it wrote to stdout. Where nothing can run: nullopt when
  // `expecting_output`, else empty bytes. A script that cannot be started
  // throws PlatformException.
  std::optional<std::string> callThroughToScript(const std::string& script_name, std::optional<std::string_view> data,
                                                 bool expecting_output);

  // The same run on a request's bytes where they lie: a file is given to an
  // executable as its stdin itself, and its answer is moved from its stdout
  // pipe into a sealed memfd, never through this process's memory. An
  // AppleScript gets the text in memory, as it needs it. Throws as above,
  // and when the bytes cannot be read or the answer not kept.
  std::optional<Payload> callThroughToScript(const std::string& script_name, const Payload& data,
                                             bool expecting_output);

 private:
  ScriptResolver& resolver_;
};

}  // namespace vantrel

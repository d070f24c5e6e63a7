// callThroughToScript:withData:expectingOutput: runs the service's script once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "locate/script_resolver.h"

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

 private:
  ScriptResolver& resolver_;
};

}  // namespace vantrel

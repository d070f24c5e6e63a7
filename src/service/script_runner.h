// Runs the service's script once on a request's text and gives back its
// answer (callThroughToScript:withData:expectingOutput:).
#pragma once

#include <optional>
#include <string>

#include "bus/request_context.h"
#include "locate/script_resolver.h"
#include "platform/payload.h"

namespace vantrel {

class ScriptRunner {
 public:
  // `resolver` names the file to run; it must outlive the runner. Called on
  // the service's thread.
  explicit ScriptRunner(ScriptResolver& resolver) : resolver_(resolver) {}

  // Runs the script for `script_name` once on `data` for `request`, which
  // stops it (an executable's whole process group: SIGTERM, SIGKILL 2 s
  // later) at its deadline or cancel. An executable gets a file as its stdin
  // itself, and its stdout moves into a sealed memfd, never through this
  // process's memory; an AppleScript's "process" handler gets the text in
  // memory and gives its text. Where nothing can run: nullopt when
  // `expecting_output`, else empty bytes. Throws PlatformException when the
  // script cannot be started, the bytes cannot be read, or the answer
  // cannot be kept or is larger than the request's cap.
  std::optional<Payload> callThroughToScript(const std::string& script_name, const Payload& data,
                                             bool expecting_output, RequestContext& request);

 private:
  ScriptResolver& resolver_;
};

}  // namespace vantrel

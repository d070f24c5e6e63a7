// Decides which file is the service's script (URLToCorrectScript).
#pragma once

#include <optional>
#include <string>

#include "bus/request_context.h"
#include "locate/choice_prompt.h"
#include "platform/alert.h"
#include "platform/bundle.h"
#include "platform/file_url.h"
#include "platform/log.h"

namespace vantrel {

class ScriptResolver {
 public:
  // `bundle` holds the script copy and the alias reference; `alert` says that
  // the script is gone; `prompt` asks which of two copies to use. All must
  // outlive the resolver. Called on the service's thread.
  ScriptResolver(const Bundle& bundle, Alert& alert, ChoicePrompt& prompt)
      : bundle_(bundle), alert_(alert), prompt_(prompt) {}

  // The file a request runs for `script_name` (the entry's user data); nullopt
  // when none may run. Where the answer is the bundle's own copy, a name that
  // leads out of the Resources folder (absolute, or ".." above it) or a link
  // that leaves it is refused with a log line: bundles travel, so their
  // Info.plist and their links are outside input. `request` is the request
  // served (null outside one): log lines, the prompt's included, also go to its
  // log, and the alert and the prompt close when it must stop.
  std::optional<FileURL> URLToCorrectScript(const std::string& script_name, RequestContext* request = nullptr);

  // The resource folder joined with `script_name`, links resolved, standardized.
  FileURL ResourceScriptURL(const std::string& script_name) const;

  // The bundle that holds the script copy.
  const Bundle& bundle() const { return bundle_; }

 private:
  // ResourceScriptURL, or nullopt and a log line where that copy leaves the bundle.
  std::optional<FileURL> ResourceCopy(const std::string& script_name, RequestLog* request_log) const;

  const Bundle& bundle_;
  Alert& alert_;
  ChoicePrompt& prompt_;
};

}  // namespace vantrel

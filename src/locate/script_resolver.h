// URLToCorrectScript: which file is the service's script.
#pragma once

#include <optional>
#include <string>

#include "locate/choice_prompt.h"
#include "platform/alert.h"
#include "platform/bundle.h"
#include "platform/file_url.h"

namespace vantrel {

class ScriptResolver {
 public:
  // `bundle` holds the script copy and the alias reference; `alert` says that
  // the script is gone; `prompt` asks which of two copies to use. All must
  // outlive the resolver. Called on the service's thread.
  ScriptResolver(const Bundle& bundle, Alert& alert, ChoicePrompt& prompt)
      : bundle_(bundle), alert_(alert), prompt_(prompt) {}

  // The file a request runs for `script_name` (the entry's user data); nullopt
  // when none may run. A name that leads out of the Resources folder (an
  // absolute name, or ".." components that climb above it) is refused with a
  // log line: bundles travel, so their Info.plist is outside input.
  std::optional<FileURL> URLToCorrectScript(const std::string& script_name);

  // The resource folder joined with `script_name`, links resolved, standardized.
  FileURL resourceScriptURL(const std::string& script_name) const;

 private:
  const Bundle& bundle_;
  Alert& alert_;
  ChoicePrompt& prompt_;
};

}  // namespace vantrel

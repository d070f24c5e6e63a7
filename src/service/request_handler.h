// Serves one Services request: the selected text in, one script run, the
// answer back on the pasteboard (doServiceWork:userData:error:).
#pragma once

#include <optional>
#include <string>

#include "bus/pasteboard.h"
#include "platform/bundle.h"
#include "service/script_runner.h"

namespace vantrel {

class RequestHandler {
 public:
  // `bundle`'s first service entry says whether text goes in and comes back;
  // both must outlive the handler. Called on the service's thread.
  RequestHandler(const Bundle& bundle, ScriptRunner& runner) : bundle_(bundle), runner_(runner) {}

  // Runs the script named by `user_data` on the pasteboard's text under
  // `request` and puts its answer back. A request that cannot be served
  // stores the localized error text in *error; the pasteboard is then as it
  // was, as it is when `request` was stopped.
  void doServiceWork(Pasteboard& pasteboard, const std::string& user_data, std::optional<std::string>* error,
                     RequestContext& request);

 private:
  const Bundle& bundle_;
  ScriptRunner& runner_;
};

}  // namespace vantrel

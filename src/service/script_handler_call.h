// Calling one of a loaded script's handlers by name:
// callHandler:withArguments:errorInfo:, which the system adds to the script
// object, sends the script a subroutine Apple event.
#pragma once

#include <optional>
#include <string>

#include "applescript/apple_script.h"
#include "formats/property_list.h"

namespace vantrel::script_handler {

// The handler event for one call, as callHandler sends it: 'ascr'/'psbr' to
// this very process ('kpid', its id in 4 native-order bytes), return ID -1,
// transaction ID 0, 'snam' the name unchanged and '----' the arguments as given.
AppleEventDescriptor HandlerEvent(const std::string& handlerName, const AppleEventDescriptor& arguments);

// Calls `handlerName` in `script` with `arguments` (a list of the positional
// parameters). Returns the reply, or nullopt with *errorInfo set by the
// script; *errorInfo is never written otherwise, so a caller that wants to
// tell failure by it sets it to nullopt first. Nothing is checked here.
std::optional<AppleEventDescriptor> callHandler(AppleScript& script, const std::string& handlerName,
                                                const AppleEventDescriptor& arguments,
                                                std::optional<plist::Dictionary>* errorInfo);

}  // namespace vantrel::script_handler

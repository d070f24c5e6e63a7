#include "service/script_handler_call.h"

#include <cstdint>

#include "platform/process_info.h"

namespace vantrel::script_handler {

AppleEventDescriptor HandlerEvent(const std::string& handlerName, const AppleEventDescriptor& arguments) {
  // Addressed to this very process by its id, as the Mac's call does.
  const std::int32_t pid = ProcessInfo::processInfo().processIdentifier();
  const AppleEventDescriptor target = AppleEventDescriptor::initWithDescriptorType(typeKernelProcessID, &pid, 4);
  AppleEventDescriptor event = AppleEventDescriptor::initWithEventClass(kASAppleScriptSuite, kASSubroutineEvent, target,
                                                                        kAutoGenerateReturnID, kAnyTransactionID);
  const AppleEventDescriptor name = AppleEventDescriptor::descriptorWithString(handlerName);
  event.setParamDescriptor(name, keyASSubroutineName);
  event.setParamDescriptor(arguments, keyDirectObject);
  return event;
}

std::optional<AppleEventDescriptor> callHandler(AppleScript& script, const std::string& handlerName,
                                                const AppleEventDescriptor& arguments,
                                                std::optional<plist::Dictionary>* errorInfo) {
  const AppleEventDescriptor event = HandlerEvent(handlerName, arguments);
  // The caller's error pointer goes through as it is.
  std::optional<AppleEventDescriptor> result = script.executeAppleEvent(event, errorInfo);
  return result;
}

}  // namespace vantrel::script_handler

#include "service/handler_calls.h"

#include <cstdint>

#include "platform/process_info.h"

namespace vantrel::HandlerCalls {

AppleEventDescriptor handlerEvent(const std::string& handlerName, const AppleEventDescriptor& arguments) {
  // 1.
  const std::int32_t pid = ProcessInfo::processInfo().processIdentifier();
  // 2.
  const AppleEventDescriptor target = AppleEventDescriptor::initWithDescriptorType(typeKernelProcessID, &pid, 4);
  // 3.
  AppleEventDescriptor event = AppleEventDescriptor::initWithEventClass(kASAppleScriptSuite, kASSubroutineEvent, target,
                                                                        kAutoGenerateReturnID, kAnyTransactionID);
  // 4.
  const AppleEventDescriptor name = AppleEventDescriptor::descriptorWithString(handlerName);
  // 5.
  event.setParamDescriptor(name, keyASSubroutineName);
  event.setParamDescriptor(arguments, keyDirectObject);
  return event;
}

std::optional<AppleEventDescriptor> callHandler(AppleScript& script, const std::string& handlerName,
                                                const AppleEventDescriptor& arguments,
                                                std::optional<plist::Dictionary>* errorInfo) {
  // 1-5.
  const AppleEventDescriptor event = handlerEvent(handlerName, arguments);
  // 6. The caller's error pointer goes through as it is.
  std::optional<AppleEventDescriptor> result = script.executeAppleEvent(event, errorInfo);
  // 7. The target and the event go with this scope.
  return result;
}

}  // namespace vantrel::HandlerCalls

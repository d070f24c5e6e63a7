#include "service/applescript_route.h"

#include "applescript/apple_script.h"
#include "platform/log.h"
#include "formats/property_list.h"
#include "base/strings.h"
#include "service/handler_calls.h"

namespace vantrel {

std::optional<std::string> EmptyResult(bool expecting_output) {
  if (expecting_output) return std::nullopt;
  return std::string();
}

std::optional<std::string> RunAppleScript(const FileURL& resolved, std::optional<std::string_view> data,
                                          bool expecting_output) {
  // A script that does not load is passed over in silence.
  const std::unique_ptr<AppleScript> script = AppleScript::initWithContentsOfURL(resolved, nullptr);
  if (!script) return EmptyResult(expecting_output);

  // The input text as the one item of the argument list. Bytes that are not
  // UTF-8 cannot reach here from a request; they would give the empty text.
  const std::string text(data && IsValidUtf8(*data) ? *data : std::string_view());
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString(text), 1);

  // Success is judged by the error information alone, not by the reply.
  std::optional<plist::Dictionary> error_info;
  const std::optional<AppleEventDescriptor> reply = HandlerCalls::callHandler(*script, "process", arguments, &error_info);

  // Both log lines below are exact texts.
  if (error_info) {
    NSLog(StringWithFormat("it broke! %@", {plist::Description(*error_info)}));
    return std::nullopt;
  }
  NSLog(StringWithFormat("AppleScript succeeded, descriptor: %@", {reply ? reply->description() : "(null)"}));
  if (!expecting_output) return std::string();
  std::optional<std::string> value = reply ? reply->stringValue() : std::nullopt;
  return value;
}

}  // namespace vantrel

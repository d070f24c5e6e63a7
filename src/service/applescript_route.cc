#include "service/applescript_route.h"

#include "applescript/apple_script.h"
#include "applescript/error_position.h"
#include "platform/whole_file.h"
#include "platform/log.h"
#include "formats/property_list.h"
#include "base/strings.h"
#include "service/handler_calls.h"

namespace vantrel {
namespace {

// Past this a file is no script; the trace then goes without a position.
constexpr size_t kLargestScript = 64 << 20;

}  // namespace

std::optional<std::string> EmptyResult(bool expecting_output) {
  if (expecting_output) return std::nullopt;
  return std::string();
}

std::optional<std::string> RunAppleScript(const FileURL& resolved, std::optional<std::string_view> data,
                                          bool expecting_output) {
  // A script that does not load gives the empty result; one log line says why,
  // so the failure leaves a trace.
  std::optional<plist::Dictionary> load_error;
  const std::unique_ptr<AppleScript> script = AppleScript::initWithContentsOfURL(resolved, &load_error);
  if (!script) {
    const auto source = ReadWholeFile(resolved.path(), kLargestScript);
    NSLog(StringWithFormat("The AppleScript %@ does not load: %@",
                           {resolved.path(), load_error ? DescribeScriptError(*load_error, source ? *source : "")
                                                        : std::string("it cannot be read")}));
    return EmptyResult(expecting_output);
  }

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

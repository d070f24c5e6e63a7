#include "service/applescript_route.h"

#include <chrono>
#include <memory>

#include "applescript/apple_script.h"
#include "applescript/error_position.h"
#include "applescript/run_options.h"
#include "bus/request_outcome.h"
#include "platform/whole_file.h"
#include "platform/log.h"
#include "formats/property_list.h"
#include "base/strings.h"
#include "service/handler_calls.h"

namespace vantrel {
namespace {

// How often a running AppleScript looks at its request: a tight loop must not
// pay a system call for every turn.
constexpr std::chrono::milliseconds kStopCheckInterval{50};

// An AppleScript runs inside the service, so its deadline and a requester that
// left stop it from within: the interpreter asks between statements and ends
// the script with error -128.
applescript::RunOptions StoppedBy(RequestInHand& request) {
  applescript::RunOptions options;
  auto next_look = std::make_shared<std::chrono::steady_clock::time_point>();
  options.should_stop = [&request, next_look] {
    const auto now = std::chrono::steady_clock::now();
    if (now < *next_look) return false;
    *next_look = now + kStopCheckInterval;
    return request.mustStop();
  };
  return options;
}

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
  RequestInHand* request = CurrentRequest();
  const std::unique_ptr<AppleScript> script =
      AppleScript::initWithContentsOfURL(resolved, &load_error, request ? StoppedBy(*request) : applescript::RunOptions{});
  if (!script) {
    const auto source = ReadWholeFile(resolved.path(), kLargestScriptSource);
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

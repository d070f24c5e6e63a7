#include "service/applescript_route.h"

#include <chrono>
#include <memory>

#include "applescript/apple_script.h"
#include "applescript/error_position.h"
#include "applescript/run_options.h"
#include "bus/request_context.h"
#include "platform/whole_file.h"
#include "platform/log.h"
#include "formats/property_list.h"
#include "base/strings.h"
#include "service/script_handler_call.h"

namespace vantrel {
namespace {

// AppleScript's "User canceled." error.
constexpr long long kUserCancelled = -128;

// How often a running AppleScript looks at its request: a tight loop must not
// pay a system call for every turn.
constexpr std::chrono::milliseconds kStopCheckInterval{50};

// An AppleScript runs inside the service, so its deadline and cancel stop it
// from within: the interpreter asks between statements and ends the script
// with error -128. A child it starts stops under the same conditions.
applescript::RunOptions OptionsFor(RequestContext& request) {
  applescript::RunOptions options;
  auto next_look = std::make_shared<std::chrono::steady_clock::time_point>();
  options.should_stop = [&request, next_look] {
    const auto now = std::chrono::steady_clock::now();
    if (now < *next_look) return request.stopped() != StopReason::kNone;
    *next_look = now + kStopCheckInterval;
    return request.MustStop();
  };
  options.children_stop = request.ChildStop();
  options.request_log = request.log();
  return options;
}

}  // namespace

std::optional<std::string> EmptyResult(bool expecting_output) {
  if (expecting_output) return std::nullopt;
  return std::string();
}

std::optional<std::string> RunAppleScript(const FileURL& resolved, std::string_view data, bool expecting_output,
                                          RequestContext& request) {
  // A script that does not load gives the empty result; one log line says why,
  // so the failure leaves a trace.
  std::optional<plist::Dictionary> load_error;
  const std::unique_ptr<AppleScript> script =
      AppleScript::initWithContentsOfURL(resolved, &load_error, OptionsFor(request));
  if (!script) {
    const auto source = ReadWholeFile(resolved.path(), kLargestScriptSource);
    NSLog(StringWithFormat("The AppleScript %@ does not load: %@",
                           {resolved.path(), load_error ? DescribeScriptError(*load_error, source ? *source : "")
                                                        : std::string("it cannot be read")}),
          request.log());
    return EmptyResult(expecting_output);
  }

  // The input text as the one item of the argument list. Bytes that are not
  // UTF-8 cannot reach here from a request; they would give the empty text.
  const std::string text(IsValidUtf8(data) ? data : std::string_view());
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString(text), 1);

  // Success is judged by the error information alone, not by the reply.
  std::optional<plist::Dictionary> error_info;
  const std::optional<AppleEventDescriptor> reply =
      script_handler::callHandler(*script, "process", arguments, &error_info);

  // The two first log lines below are exact texts.
  if (error_info) {
    // A child the script started that was stopped at the deadline or a
    // cancel ends the script with an error: the request was stopped, and the
    // stop is what the requester is told.
    request.MustStop();
    const bool stopped = request.stopped() != StopReason::kNone;
    // -128 is the user's cancel, no failure: the request ends without a word
    // to them.
    const plist::Value* number = plist::ObjectForKey(*error_info, "NSAppleScriptErrorNumber");
    const bool cancelled =
        !stopped && number != nullptr && number->integer() != nullptr && *number->integer() == kUserCancelled;
    if (cancelled) {
      NSLog(kRequestCancelled, request.log());
      request.outcome().error = kRequestCancelled;
      return std::nullopt;
    }
    const std::string error = PositionedErrorMessage(*error_info, script->source());
    NSLog(StringWithFormat("it broke! %@", {plist::Description(*error_info)}), request.log());
    NSLog(StringWithFormat("The AppleScript %@ failed at %@", {resolved.path(), error}), request.log());
    // The script's own words (or the interpreter's, with where they arose)
    // are what the requester shows.
    if (!stopped) request.outcome().error = error;
    return std::nullopt;
  }
  NSLog(StringWithFormat("AppleScript succeeded, descriptor: %@", {reply ? reply->description() : "(null)"}),
        request.log());
  if (!expecting_output) return std::string();
  std::optional<std::string> value = reply ? reply->stringValue() : std::nullopt;
  return value;
}

}  // namespace vantrel

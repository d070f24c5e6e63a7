/*
 * Runs AppleScript source and checks what comes back. RunBody wraps its text in a process handler
 * and passes it to RunProcess, which compiles the script and calls that handler through
 * CallHandler with one input text. The ProcessOutcome keeps the reply or the error, and
 * ExpectOutcome compares it with a Case.
 */
#include "applescript/script_support.h"

#include <gtest/gtest.h>

namespace vantrel::test {

// Gives 0 both when there is no error and when the error holds no integer number, so 0 alone does
// not prove success.
long ProcessOutcome::ErrorNumber() const {
  if (!error) return 0;
  const auto number = error->find("NSAppleScriptErrorNumber");
  return number != error->end() && number->second.integer() ? static_cast<long>(*number->second.integer()) : 0;
}

std::string ProcessOutcome::ErrorMessage() const {
  if (!error) return "";
  const auto message = error->find("NSAppleScriptErrorMessage");
  return message != error->end() && message->second.string() ? *message->second.string() : "";
}

std::optional<AppleEventDescriptor> CallHandler(AppleScript& script, const std::string& handler,
                                                const AppleEventDescriptor& arguments,
                                                std::optional<plist::Dictionary>* error_info) {
  // The interpreter reads the event's class, id, name and direct object only.
  AppleEventDescriptor event = AppleEventDescriptor::initWithEventClass(
      kASAppleScriptSuite, kASSubroutineEvent, AppleEventDescriptor::nullDescriptor(), kAutoGenerateReturnID,
      kAnyTransactionID);
  event.setParamDescriptor(AppleEventDescriptor::descriptorWithString(handler), keyASSubroutineName);
  event.setParamDescriptor(arguments, keyDirectObject);
  return script.executeAppleEvent(event, error_info);
}

ProcessOutcome RunProcess(const std::string& source, const std::string& input, applescript::RunOptions options) {
  ProcessOutcome outcome;
  std::unique_ptr<AppleScript> script = AppleScript::initWithSource(source, &outcome.error, std::move(options));
  // When compiling fails, the handler is not called and reply stays empty.
  if (!script) return outcome;
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  // Descriptor lists count from 1, and each item is one argument of the handler.
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString(input), 1);
  outcome.reply = CallHandler(*script, "process", arguments, &outcome.error);
  return outcome;
}

void ExpectOutcome(const ProcessOutcome& outcome, const Case& c) {
  if (const std::string* text = std::get_if<std::string>(&c.expected)) {
    // ASSERT returns from this function at once, so the text is compared only when no error was
    // raised.
    ASSERT_FALSE(outcome.error) << outcome.ErrorMessage();
    EXPECT_EQ(outcome.text(), *text);
  } else {
    EXPECT_EQ(outcome.ErrorNumber(), std::get<int>(c.expected)) << outcome.ErrorMessage();
    EXPECT_FALSE(outcome.reply);
  }
}

ProcessOutcome RunBody(const std::string& body, const std::string& input, applescript::RunOptions options) {
  // The line breaks keep the body's first and last statements off the handler's own lines.
  return RunProcess("on process(input)\n" + body + "\nend process\n", input, std::move(options));
}

}  // namespace vantrel::test

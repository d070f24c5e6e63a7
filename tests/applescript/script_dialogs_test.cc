// A script's dialog as a real zenity window under a private Xvfb, answered
// with xdotool, and the real clipboard on that display.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "applescript/apple_script.h"
#include "applescript/script_support.h"
#include "platform/unique_fd.h"
#include "support/x_session.h"

namespace vantrel::test {
namespace {

struct Answer {
  std::optional<std::string> text;
  std::optional<plist::Dictionary> error;
};

Answer RunScript(const std::string& body) {
  Answer answer;
  std::unique_ptr<AppleScript> script =
      AppleScript::initWithSource("on process(input)\n" + body + "\nend process\n", &answer.error);
  if (!script) return answer;
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString(""), 1);
  const auto reply = test::CallHandler(*script, "process", arguments, &answer.error);
  if (reply) answer.text = reply->stringValue();
  return answer;
}

TEST(ScriptDialogsTest, DisplayDialogWithAnAnswerFieldInZenity) {
  XSession session;
  ASSERT_FALSE(session.display().empty());
  auto running = std::async(std::launch::async, [] {
    return RunScript(
        "set r to display dialog \"Your name?\" default answer \"Ann\" with title \"VantrelQuestion\" buttons "
        "{\"Stop\", \"Go\"} default button \"Go\" cancel button \"Stop\"\n"
        "return (button returned of r) & \":\" & (text returned of r)");
  });
  const std::string window = WaitForWindow("VantrelQuestion");
  ASSERT_FALSE(window.empty());
  // Return in the answer field presses the default button.
  PressReturn(window);
  const Answer answer = running.get();
  EXPECT_FALSE(answer.error);
  EXPECT_EQ(answer.text, "Go:Ann");
}

// The request's deadline, or its requester leaving, closes a dialog nobody
// answers, and the script ends as stopped.
TEST(ScriptDialogsTest, TheRequestsStopClosesAnOpenDialog) {
  XSession session;
  ASSERT_FALSE(session.display().empty());
  for (const bool by_deadline : {true, false}) {
    SCOPED_TRACE(by_deadline ? "deadline" : "cancel");
    int cancel[2];
    ASSERT_EQ(pipe(cancel), 0);
    const UniqueFd cancel_read(cancel[0]);
    UniqueFd cancel_write(cancel[1]);
    applescript::RunOptions options;
    if (by_deadline) {
      options.children_stop.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    } else {
      options.children_stop.cancel_fd = cancel_read.get();
      options.children_stop.should_stop = [] { return true; };
    }
    auto running = std::async(std::launch::async, [&] {
      return RunBody("display dialog \"Nobody answers\" with title \"VantrelUnanswered\" buttons {\"Go\"}", "",
                     options);
    });
    const std::string window = WaitForWindow("VantrelUnanswered");
    ASSERT_FALSE(window.empty());
    if (!by_deadline) cancel_write.reset();  // the requester left
    // Bounded, so a dialog the stop missed is answered ("Go", no error) and
    // the test fails instead of hanging.
    if (running.wait_for(std::chrono::seconds(20)) != std::future_status::ready) PressReturn(window);
    const ProcessOutcome outcome = running.get();
    EXPECT_EQ(outcome.ErrorNumber(), -128);
    EXPECT_FALSE(WindowIsShown("VantrelUnanswered"));
  }
}

TEST(ScriptDialogsTest, TheClipboardOnTheDisplay) {
  XSession session;
  ASSERT_FALSE(session.display().empty());
  const Answer answer = RunScript("set the clipboard to \"héllo\"\nreturn the clipboard");
  EXPECT_FALSE(answer.error);
  EXPECT_EQ(answer.text, "héllo");
}

}  // namespace
}  // namespace vantrel::test

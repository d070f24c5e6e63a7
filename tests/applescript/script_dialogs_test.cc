// A script's dialog as a real zenity window under a private Xvfb, answered
// with xdotool, and the real clipboard on that display.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "applescript/apple_script.h"
#include "applescript/script_support.h"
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

TEST(ScriptDialogsTest, TheClipboardOnTheDisplay) {
  XSession session;
  ASSERT_FALSE(session.display().empty());
  const Answer answer = RunScript("set the clipboard to \"héllo\"\nreturn the clipboard");
  EXPECT_FALSE(answer.error);
  EXPECT_EQ(answer.text, "héllo");
}

}  // namespace
}  // namespace vantrel::test

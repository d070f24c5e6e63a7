// vantrel perform --selection --paste on a real GTK text field under Xvfb:
// the selected text goes to the service, its answer replaces it, the
// clipboard is what it was, and what goes wrong is said.
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/desktop_fixture.h"
#include "support/notification_server.h"

namespace vantrel::test {
namespace {

class Paste : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped()) return;
    InstallService("Upper", "upper", "#!/bin/sh\ntr a-z A-Z\n");
    InstallService("Broken", "broken", "#!/bin/sh\necho 'no luck' >&2\necho 'second line' >&2\nexit 3\n");
  }

  // Ends the field with Return once a paste has had time to land (GTK asks
  // the clipboard's owner for the text and inserts it when it comes).
  std::string FieldText(std::future<ProcessResult>& field, const std::string& window) {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    PressReturn(window);
    const ProcessResult ended = field.get();
    EXPECT_EQ(ended.exit_status, 0) << ended.err;
    return ended.out;
  }
};

TEST_F(Paste, TheAnswerReplacesTheSelectedTextAndTheClipboardIsKept) {
  SetClipboardText("copied before");
  std::string window;
  std::future<ProcessResult> field = ShowTextField("hello world", &window);
  ASSERT_FALSE(window.empty());

  const ProcessResult performed = VantrelOnDisplay({"perform", "Upper", "--selection", "--paste"});
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(performed.out, "");
  EXPECT_EQ(FieldText(field, window), "HELLO WORLD\n");
  EXPECT_EQ(ClipboardText(), "copied before");
}

TEST_F(Paste, AFailedRequestLeavesTheFieldAndTheClipboardAloneAndSaysWhy) {
  const NotificationServer notifications;
  SetClipboardText("copied before");
  std::string window;
  std::future<ProcessResult> field = ShowTextField("keep me", &window);
  ASSERT_FALSE(window.empty());

  const ProcessResult performed = VantrelOnDisplay({"perform", "Broken", "--selection", "--paste"});
  EXPECT_EQ(performed.exit_status, 1);
  EXPECT_EQ(FieldText(field, window), "keep me\n");
  EXPECT_EQ(ClipboardText(), "copied before");
  // From a hotkey no one reads standard error: the notification carries the
  // script's own words.
  const std::vector<NotificationServer::Shown> shown = notifications.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "Broken");
  EXPECT_EQ(shown[0].body, "the script exited with status 3\nno luck\nsecond line");
}

TEST_F(Paste, TheSelectionIsWhatIsSent) {
  std::string window;
  std::future<ProcessResult> field = ShowTextField("only selected", &window);
  ASSERT_FALSE(window.empty());
  const ProcessResult performed = VantrelOnDisplay({"perform", "Upper", "--selection"});
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(performed.out, "ONLY SELECTED");
  EXPECT_EQ(FieldText(field, window), "only selected\n");
}

TEST_F(Paste, NothingSelectedIsSaidOnTheDesktopUnlessToldNotTo) {
  const NotificationServer notifications;
  const ProcessResult performed = VantrelOnDisplay({"perform", "Upper", "--selection", "--paste"});
  EXPECT_EQ(performed.exit_status, 2);
  EXPECT_NE(performed.err.find("nothing is selected"), std::string::npos) << performed.err;
  ASSERT_EQ(notifications.shown().size(), 1u);
  EXPECT_EQ(notifications.shown()[0].body, "Select some text first");

  EXPECT_EQ(VantrelOnDisplay({"perform", "Upper", "--selection", "--no-notify"}).exit_status, 2);
  EXPECT_EQ(notifications.shown().size(), 1u);
}

TEST_F(Paste, ARequestStillRunningAfterTwoSecondsIsShownThenReplacedByItsOutcome) {
  InstallService("Slow", "slow", "#!/bin/sh\nsleep 4\ntr a-z A-Z\n");
  const NotificationServer notifications;
  const ProcessResult performed = VantrelOnDisplay({"perform", "Slow", "--text", "abc", "--paste"});
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  const std::vector<NotificationServer::Shown> shown = notifications.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].summary, "Slow");
  EXPECT_EQ(shown[0].replaces, 0u);
  EXPECT_EQ(shown[1].replaces, shown[0].id);
  EXPECT_EQ(shown[1].body, "Done");
}

// An X server without XTest takes no keystroke from us: the answer waits on
// the clipboard, and the user is told to paste it, on the desktop too
// unless told not to.
TEST_F(Paste, WithoutAKeystrokeTheAnswerWaitsOnTheClipboard) {
  const Xvfb without_xtest("640x480x24", {"-extension", "XTEST"});
  ASSERT_FALSE(without_xtest.display().empty());
  const NotificationServer notifications;
  RunOptions options = Options();
  options.set_environment["DISPLAY"] = without_xtest.display();
  options.unset_environment = {"WAYLAND_DISPLAY"};
  const std::string vantrel = std::string(VANTREL_BIN_DIR) + "/vantrel";
  const ProcessResult performed = RunProcess(
      {vantrel, "perform", "Upper", "--text", "abc", "--paste", "--paste-keys", "ctrl+shift+v"}, options);
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_NE(performed.err.find("the answer is on the clipboard; paste it with ctrl+shift+v"), std::string::npos)
      << performed.err;
  EXPECT_NE(performed.err.find("XTest"), std::string::npos) << performed.err;
  EXPECT_EQ(RunProcess({"/usr/bin/xclip", "-selection", "clipboard", "-out"}, options).out, "ABC");
  ASSERT_EQ(notifications.shown().size(), 1u);

  EXPECT_EQ(RunProcess({vantrel, "perform", "Upper", "--text", "abc", "--paste", "--no-notify"}, options).exit_status,
            0);
  EXPECT_EQ(notifications.shown().size(), 1u);
}

}  // namespace
}  // namespace vantrel::test

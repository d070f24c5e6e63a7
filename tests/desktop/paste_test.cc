// vantrel perform --selection --paste on a real GTK text field under Xvfb:
// the selected text goes to the service and its answer replaces it.
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/desktop_fixture.h"

namespace vantrel::test {
namespace {

class Paste : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped()) return;
    InstallService("Upper", "upper", "#!/bin/sh\ntr a-z A-Z\n");
    InstallService("Broken", "broken", "#!/bin/sh\necho 'no luck' >&2\nexit 3\n");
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

TEST_F(Paste, TheAnswerReplacesTheSelectedText) {
  std::string window;
  std::future<ProcessResult> field = ShowTextField("hello world", &window);
  ASSERT_FALSE(window.empty());

  const ProcessResult performed = VantrelOnDisplay({"perform", "Upper", "--selection", "--paste"});
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(performed.out, "");
  EXPECT_EQ(FieldText(field, window), "HELLO WORLD\n");
  EXPECT_EQ(ClipboardText(), "HELLO WORLD");
}

TEST_F(Paste, AFailedRequestLeavesTheFieldAndTheClipboardAlone) {
  SetClipboardText("copied before");
  std::string window;
  std::future<ProcessResult> field = ShowTextField("keep me", &window);
  ASSERT_FALSE(window.empty());

  const ProcessResult performed = VantrelOnDisplay({"perform", "Broken", "--selection", "--paste"});
  EXPECT_NE(performed.exit_status, 0);
  EXPECT_EQ(FieldText(field, window), "keep me\n");
  EXPECT_EQ(ClipboardText(), "copied before");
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

TEST_F(Paste, WithoutAKeystrokeToolTheAnswerWaitsOnTheClipboard) {
  // A PATH with xclip but no xdotool.
  MakeDirs(dir_ / "bin");
  ASSERT_EQ(symlink("/usr/bin/xclip", (dir_ / "bin/xclip").c_str()), 0);
  RunOptions options = Options();
  options.set_environment["DISPLAY"] = x_.display();
  options.set_environment["PATH"] = dir_ / "bin";
  const ProcessResult performed =
      RunProcess({std::string(VANTREL_BIN_DIR) + "/vantrel", "perform", "Upper", "--text", "abc", "--paste",
                  "--paste-keys", "ctrl+shift+v"},
                 options);
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_NE(performed.err.find("the answer is on the clipboard; paste it with ctrl+shift+v"), std::string::npos)
      << performed.err;
  EXPECT_EQ(ClipboardText(), "ABC");
}

}  // namespace
}  // namespace vantrel::test

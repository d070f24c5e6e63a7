// vantrel perform --clipboard against a real X clipboard under Xvfb.
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "bus/services_fixture.h"
#include "platform/clipboard.h"
#include "support/xvfb.h"

namespace vantrel::test {
namespace {

class Clipboard : public ServicesTest {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xclip", X_OK) != 0) {
      GTEST_SKIP() << "needs Xvfb and xclip (scripts/setup installs them)";
    }
    xvfb_.emplace("320x200x24");
    ASSERT_FALSE(xvfb_->display().empty());
    display_ = xvfb_->display();

    ServiceSpec setup;
    setup.script = "#!/bin/sh\ntr a-z A-Z\n";
    Install(setup);
    ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);
  }

  // xclip keeps serving the selection until its display goes away.
  void TearDown() override { xvfb_.reset(); }

  ProcessResult WithDisplay(const std::vector<std::string>& argv, const std::optional<std::string>& input = {}) {
    RunOptions options = Options(input);
    options.set_environment["DISPLAY"] = display_;
    options.unset_environment = {"WAYLAND_DISPLAY"};
    return RunProcess(argv, options);
  }

  std::optional<Xvfb> xvfb_;
  std::string display_;
};

TEST_F(Clipboard, TheAnswerReplacesTheClipboardText) {
  // xclip stays behind to serve the selection: its output must not hold our pipes.
  ASSERT_EQ(WithDisplay({"/bin/sh", "-c", "printf 'from the clipboard' | xclip -selection clipboard -in >/dev/null 2>&1"})
                .exit_status,
            0);
  const ProcessResult performed = WithDisplay({std::string(VANTREL_BIN_DIR) + "/vantrel", "perform", "--clipboard", "Sample"});
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(performed.out, "");
  EXPECT_EQ(WithDisplay({"/usr/bin/xclip", "-selection", "clipboard", "-out"}).out, "FROM THE CLIPBOARD");

  // Without a display there is no clipboard to use.
  const ProcessResult no_display = Vantrel({"perform", "--clipboard", "Sample"});
  EXPECT_EQ(no_display.exit_status, 2);
  EXPECT_NE(no_display.err.find("there is no display"), std::string::npos) << no_display.err;
}

TEST_F(Clipboard, TheClipboardAndThePrimarySelectionAreKeptApart) {
  const char* saved = std::getenv("DISPLAY");
  const std::optional<std::string> saved_display = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  setenv("DISPLAY", display_.c_str(), 1);
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::optional<std::string> saved_wayland = wayland != nullptr ? std::optional<std::string>(wayland) : std::nullopt;
  unsetenv("WAYLAND_DISPLAY");

  EXPECT_TRUE(WriteClipboard(ClipboardSelection::kClipboard, "on the clipboard"));
  EXPECT_TRUE(WriteClipboard(ClipboardSelection::kPrimary, "selected\nsecond line"));
  EXPECT_EQ(ReadClipboard(ClipboardSelection::kClipboard), "on the clipboard");
  EXPECT_EQ(ReadClipboard(ClipboardSelection::kPrimary), "selected\nsecond line");

  unsetenv("DISPLAY");
  EXPECT_EQ(ReadClipboard(ClipboardSelection::kClipboard), std::nullopt);
  EXPECT_FALSE(WriteClipboard(ClipboardSelection::kClipboard, "nowhere"));
  if (saved_display) setenv("DISPLAY", saved_display->c_str(), 1);
  if (saved_wayland) setenv("WAYLAND_DISPLAY", saved_wayland->c_str(), 1);
}

}  // namespace
}  // namespace vantrel::test

// Pasting into a terminal, which takes ctrl+v as a key of its own: xterm
// pastes the primary selection with shift+Insert, and gets the answer so.
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop/desktop_fixture.h"

namespace vantrel::test {
namespace {

class Terminal : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped()) return;
    if (access("/usr/bin/xterm", X_OK) != 0) GTEST_SKIP() << "needs xterm (scripts/setup installs it)";
    InstallService("Upper", "upper", "#!/bin/sh\ntr a-z A-Z\n");
  }
};

TEST_F(Terminal, XtermGetsTheAnswerThroughItsOwnPasteKeyAndKeepsItsSelection) {
  ASSERT_EQ(OnDisplay({"/bin/sh", "-c", "printf 'selected before' | xclip -selection primary -in >/dev/null 2>&1"})
                .exit_status,
            0);
  const std::string typed = dir_ / "typed";
  // The shell in the terminal writes down the line it is given, and ends
  // (after a while without one, too).
  std::future<ProcessResult> terminal =
      StartOnDisplay({"/usr/bin/xterm", "-T", "Term", "-e", "timeout", "20", "/bin/sh", "-c",
                      "IFS= read -r line; printf %s \"$line\" > \"$0\"", typed});
  const std::string window = WaitForWindow("^Term$");
  ASSERT_FALSE(window.empty());
  OnDisplay({"/usr/bin/xdotool", "windowfocus", "--sync", window});

  const ProcessResult performed = VantrelOnDisplay({"perform", "Upper", "--text", "one line\n", "--paste"});
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(terminal.get().exit_status, 0);
  EXPECT_EQ(ReadFile(typed), "ONE LINE");
  EXPECT_EQ(OnDisplay({"/usr/bin/xclip", "-selection", "primary", "-out"}).out, "selected before");
}

}  // namespace
}  // namespace vantrel::test

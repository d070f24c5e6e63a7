// vantrel menu: the services that fit the text, picked in zenity's list by
// typing, and performed as perform does.
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop/desktop_fixture.h"

namespace vantrel::test {
namespace {

class Menu : public DesktopTest {};

TEST_F(Menu, TypingPartOfATitlePicksThatService) {
  InstallService("Make Uppercase", "upper", "#!/bin/sh\ntr a-z A-Z\n");
  InstallService("Make Lowercase", "lower", "#!/bin/sh\ntr A-Z a-z\n");
  InstallService("Reverse", "reverse", "#!/bin/sh\nrev\n");

  std::future<ProcessResult> menu =
      StartOnDisplay({std::string(VANTREL_BIN_DIR) + "/vantrel", "menu"}, "Mixed Case");
  const std::string window = WaitForWindow("^Services$");
  ASSERT_FALSE(window.empty()) << menu.get().err;
  OnDisplay({"/usr/bin/xdotool", "windowfocus", "--sync", window, "type", "--delay", "100", "make l"});
  PressReturn(window);
  const ProcessResult picked = menu.get();
  EXPECT_EQ(picked.exit_status, 0) << picked.err;
  EXPECT_EQ(picked.out, "mixed case");
}

TEST_F(Menu, ClosingTheListPerformsNothing) {
  InstallService("Make Uppercase", "upper", "#!/bin/sh\ntouch \"$HOME/ran\"; tr a-z A-Z\n");
  std::future<ProcessResult> menu = StartOnDisplay({std::string(VANTREL_BIN_DIR) + "/vantrel", "menu"}, "text");
  const std::string window = WaitForWindow("^Services$");
  ASSERT_FALSE(window.empty()) << menu.get().err;
  OnDisplay({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "Escape"});
  const ProcessResult closed = menu.get();
  EXPECT_EQ(closed.exit_status, 0) << closed.err;
  EXPECT_EQ(closed.out, "");
  EXPECT_NE(access((bus_.environment().at("HOME") + "/ran").c_str(), F_OK), 0);
}

TEST_F(Menu, WithoutTextOnlyServicesThatTakeNoneFit) {
  InstallService("Make Uppercase", "upper", "#!/bin/sh\ntr a-z A-Z\n");
  // Nothing fits: said at once, without a list.
  const ProcessResult nothing = VantrelOnDisplay({"menu"}, "");
  EXPECT_EQ(nothing.exit_status, 2);
  EXPECT_NE(nothing.err.find("there is no text"), std::string::npos) << nothing.err;

  InstallService("Say Hello", "hello", "#!/bin/sh\nprintf hello\n", Types::kAbsent);
  std::future<ProcessResult> menu = StartOnDisplay({std::string(VANTREL_BIN_DIR) + "/vantrel", "menu"}, "");
  const std::string window = WaitForWindow("^Services$");
  ASSERT_FALSE(window.empty()) << menu.get().err;
  // The first row is the one that takes no text, though "Make Uppercase" sorts first.
  OnDisplay({"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "--delay", "100", "Home", "Return"});
  const ProcessResult picked = menu.get();
  EXPECT_EQ(picked.exit_status, 0) << picked.err;
  EXPECT_EQ(picked.out, "hello");
}

}  // namespace
}  // namespace vantrel::test

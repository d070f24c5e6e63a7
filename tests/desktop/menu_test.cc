// vantrel menu: the services that fit the text, picked in zenity's list by
// typing (or at once with Return), and performed on the text the list was
// made for.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "desktop/desktop_fixture.h"
#include "support/notification_server.h"

namespace vantrel::test {
namespace {

class Menu : public DesktopTest {
 protected:
  std::future<ProcessResult> StartMenu(const std::vector<std::string>& options, const std::string& input,
                                       std::string* window) {
    std::vector<std::string> argv{std::string(VANTREL_BIN_DIR) + "/vantrel", "menu"};
    argv.insert(argv.end(), options.begin(), options.end());
    std::future<ProcessResult> menu = StartOnDisplay(argv, input);
    *window = WaitForWindow("^Services$");
    return menu;
  }
  void Keys(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"/usr/bin/xdotool", "windowfocus", "--sync", window, "key", "--delay", "100"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    OnDisplay(argv);
  }
};

TEST_F(Menu, TypingPartOfATitlePicksThatService) {
  InstallService("Make Uppercase", "upper", "#!/bin/sh\ntr a-z A-Z\n");
  InstallService("Make Lowercase", "lower", "#!/bin/sh\ntr A-Z a-z\n");
  InstallService("Reverse", "reverse", "#!/bin/sh\nrev\n");

  std::string window;
  std::future<ProcessResult> menu = StartMenu({}, "Mixed Case", &window);
  ASSERT_FALSE(window.empty()) << menu.get().err;
  OnDisplay({"/usr/bin/xdotool", "windowfocus", "--sync", window, "type", "--delay", "100", "make l"});
  PressReturn(window);
  const ProcessResult picked = menu.get();
  EXPECT_EQ(picked.exit_status, 0) << picked.err;
  EXPECT_EQ(picked.out, "mixed case");
}

// A title that looks like an option is a row like any other.
TEST_F(Menu, ReturnAtOncePerformsTheFirstInTheOrderOfTheAlphabet) {
  InstallService("Zed", "zed", "#!/bin/sh\nprintf zed\n");
  InstallService("--apple", "apple", "#!/bin/sh\nprintf apple\n");
  std::string window;
  std::future<ProcessResult> menu = StartMenu({}, "text", &window);
  ASSERT_FALSE(window.empty()) << menu.get().err;
  Keys(window, {"Return"});
  const ProcessResult picked = menu.get();
  EXPECT_EQ(picked.exit_status, 0) << picked.err;
  EXPECT_EQ(picked.out, "apple");
}

TEST_F(Menu, AServiceThatCannotRunIsMarkedAndNotPerformed) {
  InstallService("Broken Bundle", "broken", "#!/bin/sh\ntouch \"$HOME/ran\"; cat\n");
  std::filesystem::remove_all(bus_.ServiceFolder() + "/Broken Bundle.service/Contents/MacOS");
  const NotificationServer notifications;
  std::string window;
  std::future<ProcessResult> menu = StartMenu({}, "text", &window);
  ASSERT_FALSE(window.empty()) << menu.get().err;
  Keys(window, {"Return"});
  const ProcessResult picked = menu.get();
  EXPECT_EQ(picked.exit_status, 2);
  EXPECT_NE(picked.err.find("\"Broken Bundle\" cannot run: no executable in"), std::string::npos) << picked.err;
  ASSERT_EQ(notifications.shown().size(), 1u);
  EXPECT_EQ(notifications.shown()[0].summary, "Broken Bundle");
  EXPECT_NE(access((bus_.environment().at("HOME") + "/ran").c_str(), F_OK), 0);
}

TEST_F(Menu, TheTextPerformedIsTheSelectionTheListWasMadeFor) {
  InstallService("Make Uppercase", "upper", "#!/bin/sh\ntr a-z A-Z\n");
  std::string field_window;
  std::future<ProcessResult> field = ShowTextField("first choice", &field_window);
  ASSERT_FALSE(field_window.empty());

  std::string window;
  std::future<ProcessResult> menu = StartMenu({"--selection"}, "", &window);
  ASSERT_FALSE(window.empty()) << menu.get().err;
  // Another selection while the list is open.
  ASSERT_EQ(OnDisplay({"/bin/sh", "-c", "printf other | xclip -selection primary -in >/dev/null 2>&1"}).exit_status, 0);
  Keys(window, {"Return"});
  const ProcessResult picked = menu.get();
  EXPECT_EQ(picked.exit_status, 0) << picked.err;
  EXPECT_EQ(picked.out, "FIRST CHOICE");
  PressReturn(field_window);
  field.get();
}

TEST_F(Menu, ClosingTheListPerformsNothing) {
  InstallService("Make Uppercase", "upper", "#!/bin/sh\ntouch \"$HOME/ran\"; tr a-z A-Z\n");
  std::string window;
  std::future<ProcessResult> menu = StartMenu({}, "text", &window);
  ASSERT_FALSE(window.empty()) << menu.get().err;
  Keys(window, {"Escape"});
  const ProcessResult closed = menu.get();
  EXPECT_EQ(closed.exit_status, 0) << closed.err;
  EXPECT_EQ(closed.out, "");
  EXPECT_NE(access((bus_.environment().at("HOME") + "/ran").c_str(), F_OK), 0);
}

TEST_F(Menu, WithoutTextOnlyServicesThatTakeNoneFit) {
  InstallService("Make Uppercase", "upper", "#!/bin/sh\ntr a-z A-Z\n");
  const NotificationServer notifications;
  // Nothing fits: said at once, without a list.
  const ProcessResult nothing = VantrelOnDisplay({"menu", "--selection"});
  EXPECT_EQ(nothing.exit_status, 2);
  EXPECT_NE(nothing.err.find("there is no text"), std::string::npos) << nothing.err;
  ASSERT_EQ(notifications.shown().size(), 1u);
  EXPECT_EQ(notifications.shown()[0].body, "Select some text first");

  InstallService("Say Hello", "hello", "#!/bin/sh\nprintf hello\n", Types::kAbsent);
  std::string window;
  std::future<ProcessResult> menu = StartMenu({}, "", &window);
  ASSERT_FALSE(window.empty()) << menu.get().err;
  // The one row is the one that takes no text, though "Make Uppercase" sorts first.
  Keys(window, {"Return"});
  const ProcessResult picked = menu.get();
  EXPECT_EQ(picked.exit_status, 0) << picked.err;
  EXPECT_EQ(picked.out, "hello");
}

}  // namespace
}  // namespace vantrel::test

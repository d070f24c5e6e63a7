#include "desktop/desktop_fixture.h"

#include <unistd.h>

namespace vantrel::test {

void DesktopTest::SetUp() {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xclip", "/usr/bin/xdotool", "/usr/bin/zenity"}) {
    if (access(tool, X_OK) != 0) GTEST_SKIP() << "needs " << tool << " (scripts/setup installs it)";
  }
  ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
}

void DesktopTest::InstallService(const std::string& title, const std::string& port_name, const std::string& script,
                                 Types send_types) {
  ServiceSpec setup = NamedSpec(title, port_name, script);
  setup.executable_name = port_name;
  setup.send_types = send_types;
  ASSERT_EQ(Register(Install(setup)).exit_status, 0);
}

ProcessResult DesktopTest::OnDisplay(std::vector<std::string> argv, const std::optional<std::string>& input) {
  RunOptions options = Options(input);
  options.set_environment["DISPLAY"] = x_.display();
  options.unset_environment = {"WAYLAND_DISPLAY"};
  return RunProcess(argv, options);
}

std::future<ProcessResult> DesktopTest::StartOnDisplay(std::vector<std::string> argv,
                                                       const std::optional<std::string>& input) {
  return std::async(std::launch::async, [this, argv, input] { return OnDisplay(argv, input); });
}

ProcessResult DesktopTest::VantrelOnDisplay(std::vector<std::string> arguments, const std::optional<std::string>& input) {
  arguments.insert(arguments.begin(), std::string(VANTREL_BIN_DIR) + "/vantrel");
  return OnDisplay(arguments, input);
}

std::string DesktopTest::ClipboardText() { return OnDisplay({"/usr/bin/xclip", "-selection", "clipboard", "-out"}).out; }

void DesktopTest::SetClipboardText(const std::string& text) {
  // xclip stays behind to serve the clipboard: its output must not hold our pipes.
  ASSERT_EQ(OnDisplay({"/bin/sh", "-c", "xclip -selection clipboard -in >/dev/null 2>&1"}, text).exit_status, 0);
}

std::future<ProcessResult> DesktopTest::ShowTextField(const std::string& text, std::string* window) {
  std::future<ProcessResult> field =
      StartOnDisplay({"/usr/bin/zenity", "--entry", "--title=Field", "--text=Field", "--entry-text=" + text});
  *window = WaitForWindow("^Field$");
  // Selecting makes the field own PRIMARY, as a selection with the mouse would.
  OnDisplay({"/usr/bin/xdotool", "windowfocus", "--sync", *window, "key", "ctrl+a"});
  return field;
}

}  // namespace vantrel::test

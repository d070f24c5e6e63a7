// vantrel perform --clipboard against a real X clipboard under Xvfb.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

class Clipboard : public ServicesTest {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xclip", X_OK) != 0) {
      GTEST_SKIP() << "needs Xvfb and xclip (scripts/setup installs them)";
    }
    int display_pipe[2];
    ASSERT_EQ(pipe2(display_pipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, display_pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "320x200x24", nullptr};
    ASSERT_EQ(posix_spawn(&xvfb_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(display_pipe[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    char c;
    while (read(display_pipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(display_pipe[0]);
    ASSERT_FALSE(number.empty());
    display_ = ":" + number;

    ServiceSpec setup;
    setup.script = "#!/bin/sh\ntr a-z A-Z\n";
    Install(setup);
    ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);
  }

  void TearDown() override {
    // xclip keeps serving the selection until its display goes away.
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  ProcessResult WithDisplay(const std::vector<std::string>& argv, const std::optional<std::string>& input = {}) {
    RunOptions options = Options(input);
    options.set_environment["DISPLAY"] = display_;
    options.unset_environment = {"WAYLAND_DISPLAY"};
    return RunProcess(argv, options);
  }

  pid_t xvfb_ = -1;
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
  EXPECT_NE(no_display.err.find("no clipboard"), std::string::npos) << no_display.err;
}

}  // namespace
}  // namespace vantrel::test

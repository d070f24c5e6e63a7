// Print mode on a duplicated script: the real prompt comes up before the line
// is printed, and the choice holds for the next process.
#include <thread>

#include <gtest/gtest.h>

#include "platform/alias.h"
#include "platform/file_manager.h"
#include "platform/file_url.h"
#include "support/test_support.h"
#include "support/x_session.h"

namespace vantrel::test {
namespace {

TEST(PrintModeTest, ADuplicatedScriptIsPromptedForAndTheChosenURLPrinted) {
  XSession session;
  ASSERT_FALSE(session.display().empty()) << "Xvfb could not be started";
  TempDir temp;
  const std::string dir = StringByResolvingSymlinksInPath(temp.path());
  const std::string script_a = dir + "/a/script.sh";
  const std::string script_b = dir + "/b/script.sh";
  // Two full copies: the recorded path names A, the alias reference leads to B.
  WriteFile(script_a, "#!/bin/sh\ncat\n", 0755);
  WriteFile(script_b, "#!/bin/sh\ncat\n", 0755);

  InfoPlistOptions options;
  options.title = "Shout";
  options.reference_type = "ref";
  options.original_script_path = script_a;
  const std::string bundle = MakeServiceBundle(dir, "Shout", InfoPlistXml(options));
  WriteFile(bundle + "/Contents/Resources/script.sh", "#!/bin/sh\ncat\n", 0755);
  const auto alias = MakeAlias(FileURL::fileURLWithPath(script_b));
  ASSERT_TRUE(alias);
  ASSERT_TRUE(SaveAlias(*alias, bundle + "/Contents/Resources/Alias Reference").ok());

  ProcessResult printed;
  std::thread print_mode([&] { printed = RunProcess({BundleExecutable(bundle), "-VANTREL_PRINT_SCRIPT_URL_AND_QUIT"}); });
  const std::string window = WaitForWindow("can't determine which script");
  EXPECT_FALSE(window.empty()) << "no prompt came";
  if (!window.empty()) {
    ClickSecondRow(window);
    PressPickScript(window);
  }
  print_mode.join();
  EXPECT_EQ(printed.exit_status, 0);
  EXPECT_EQ(printed.out, FileURL::fileURLWithPath(script_b).absoluteString() + "\n");
  EXPECT_EQ(LogMessages(printed.err), std::vector<std::string>{"0"});

  // The next process finds the choice recorded and asks nothing: without a
  // display a prompt would end as a cancel and print an empty line.
  RunOptions without_display;
  without_display.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
  printed = RunProcess({BundleExecutable(bundle), "-VANTREL_PRINT_SCRIPT_URL_AND_QUIT"}, without_display);
  EXPECT_EQ(printed.out, FileURL::fileURLWithPath(script_b).absoluteString() + "\n");
  EXPECT_TRUE(LogMessages(printed.err).empty());
}

}  // namespace
}  // namespace vantrel::test

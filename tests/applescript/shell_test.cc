// do shell script as the Mac runs it: bash in POSIX mode, commands of any
// length, no privileges beyond the user's.
#include <gtest/gtest.h>

#include <string>

#include "applescript/script_support.h"

namespace vantrel::test {
namespace {

TEST(ShellScriptTest, RunsBashInPosixMode) {
  const ProcessOutcome outcome = RunBody(
      "return do shell script \"[[ -o posix ]] && echo posix; a=(1 2 3); echo ${#a[@]}; [[ abc == a* ]] && echo glob\"");
  EXPECT_EQ(outcome.text(), "posix\r3\rglob") << outcome.ErrorMessage();
}

// Over the kernel's limit for one argument: the command must reach the shell
// some other way, and must not be what the command reads on stdin.
TEST(ShellScriptTest, CommandsOfAnyLengthRun) {
  std::string big;
  for (size_t i = 0; big.size() < (1 << 20); ++i) big += "line " + std::to_string(i) + " it's \"quoted\" $HOME\n";
  const ProcessOutcome outcome =
      RunBody("return do shell script \"cat; printf %s \" & quoted form of input without altering line endings", big);
  ASSERT_EQ(outcome.ErrorNumber(), 0) << outcome.ErrorMessage();
  const std::optional<std::string> text = outcome.text();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), big.size());
  EXPECT_TRUE(*text == big);

  const ProcessOutcome failing = RunBody("do shell script \"echo \" & quoted form of input & \" >&2; exit 4\"", big);
  EXPECT_EQ(failing.ErrorNumber(), 4);
}

TEST(ShellScriptTest, AdministratorPrivilegesAreRefusedClearly) {
  for (const char* body : {"do shell script \"id -u\" with administrator privileges",
                           "do shell script \"id -u\" without altering line endings with administrator privileges"}) {
    SCOPED_TRACE(body);
    const ProcessOutcome outcome = RunBody(body);
    EXPECT_NE(outcome.ErrorNumber(), 0);
    EXPECT_NE(outcome.ErrorMessage().find("administrator privileges is not supported"), std::string::npos)
        << outcome.ErrorMessage();
  }
}

}  // namespace
}  // namespace vantrel::test

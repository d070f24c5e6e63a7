// Errors a script's author can act on: where each arose, what a block left
// open should have been closed with, and what can only fail on Linux.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "applescript/error_position.h"
#include "applescript/linux_gaps.h"
#include "applescript/script_support.h"

namespace vantrel::test {
namespace {

std::string Positioned(const std::string& source, const std::string& input = "x") {
  const ProcessOutcome outcome = RunProcess(source, input);
  if (!outcome.error) return "(no error)";
  return PositionedErrorMessage(*outcome.error, source);
}

// Run-time errors, from the interpreter and from the script's own error
// statement, at the line and column where each arose (tabs count as one).
TEST(ErrorPositionTest, RunTimeErrorsSayWhereTheyArose) {
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"on process(input)\n\tset n to 0\n\tset x to input as integer\nend process\n",
       "line 3, column 11: Can’t make \"x\" into type integer."},
      {"on process(input)\n\n\terror \"Nothing to do with: \" & input\nend process\n",
       "line 3, column 2: Nothing to do with: x"},
      {"on helper(t)\n  return item 3 of {t}\nend helper\non process(input)\n  return helper(input)\nend process\n",
       "line 2, column 10: Can’t get item 3 of {\"x\"}."},
      {"on process(input)\nset x to 1\n  set f to choose file with prompt \"Pick\"\nend process\n",
       "line 3, column 12: The command “choose file” is not supported on Linux."},
      {"on process(input)\n  tell application \"Finder\" to activate\nend process\n",
       "line 2, column 3: The application “Finder” is not available on Linux."},
      {"on process(input)\n  return run script \"1 / 0\"\nend process\n",
       "line 2, column 10: Can’t divide 1 by zero."},
  };
  for (const auto& c : cases) EXPECT_EQ(Positioned(c.source), c.message) << c.source;
}

// A block left open is reported where the script goes on as if it were
// closed, naming what should close it.
TEST(ErrorPositionTest, AnOpenBlockNamesItsCloser) {
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"on process(input)\n\trepeat with i from 1 to 3\n\t\tset x to i\nend process\n",
       "line 4, column 1: Expected “end repeat” but found “end process”."},
      {"on process(input)\n\ttry\n\t\tset x to 1\n\tend repeat\nend process\n",
       "line 4, column 2: Expected “end try” but found “end repeat”."},
      {"on process(input)\nif input is \"\" then\nreturn 1\n", "line 4, column 1: Expected “end if” but found end of script."},
      {"on process(input)\nrepeat 3 times\nelse\nend repeat\nend process\n",
       "line 3, column 1: Expected “end repeat” but found “else”."},
      {"on process(input)\nignoring case\nreturn 1\nend tell\nend process\n",
       "line 4, column 1: Expected “end ignoring” but found “end tell”."},
      {"on process(input)\nreturn 1\nend proces\n", "line 3, column 1: Expected “end process” but found “end proces”."},
      {"script S\nproperty a : 1\n", "line 3, column 1: Expected “end script” but found end of script."},
  };
  for (const auto& c : cases) {
    const ProcessOutcome outcome = RunProcess(c.source, "");
    EXPECT_EQ(outcome.ErrorNumber(), -2741) << c.source;
    EXPECT_EQ(Positioned(c.source), c.message) << c.source;
  }
  // Closing with a plain end, or end error for a try, still does.
  EXPECT_EQ(RunProcess("on process(input)\nrepeat 1 times\nset x to 1\nend\ntry\nerror \"a\"\nend error\nreturn x\nend\n",
                       "")
                .text(),
            "1");
}

TEST(LinuxGapsTest, EveryStatementThatCanOnlyFailIsNamedWithItsLine) {
  const std::string source =
      "property p : 1\n"
      "on process(input)\n"
      "\tsay \"hello\"\n"
      "\tif input is \"\" then\n"
      "\t\ttell application \"Finder\"\n"
      "\t\t\tkeystroke \"c\" using command down\n"
      "\t\tend tell\n"
      "\tend if\n"
      "\treturn do shell script \"id\" with administrator privileges\n"
      "end process\n"
      "script Helper\n"
      "\ton beepTwice()\n"
      "\t\tbeep\n"
      "\tend beepTwice\n"
      "end script\n";
  EXPECT_EQ(StatementsThatFailOnLinux(source),
            (std::vector<std::string>{
                "line 3, column 2: the command “say” is not supported on Linux",
                "line 5, column 3: tell application \"Finder\": the application is not available on Linux",
                "line 9, column 9: do shell script with administrator privileges is not supported on Linux",
                "line 13, column 3: the command “beep” is not supported on Linux",
            }));
  // What works here, and what does not compile, gives nothing to warn of.
  EXPECT_TRUE(StatementsThatFailOnLinux("on process(input)\nreturn do shell script \"date\"\nend process\n").empty());
  EXPECT_TRUE(StatementsThatFailOnLinux("on process(input)\nsay input\n").empty());
}

}  // namespace
}  // namespace vantrel::test

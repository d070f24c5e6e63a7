// The runner's AppleScript route, with real script files and the interpreter.
#include "platform/apple_double_file.h"
#include "platform/finder_info.h"
#include "service/service_fixture.h"

namespace vantrel {
namespace {

using AppleScriptRoute = test::ServiceFixture;

struct ScriptRun {
  std::optional<std::string> output;
  std::vector<std::string> log;
};

ScriptRun Call(test::ServiceFixture& fixture, const std::string& name, const std::string& input,
               bool expecting_output) {
  testing::internal::CaptureStderr();
  ScriptRun run{fixture.Run(name, input, expecting_output), {}};
  run.log = test::LogMessages(testing::internal::GetCapturedStderr());
  return run;
}

constexpr char kExclaim[] = "on process(t)\n  return \"[\" & t & \"]\"\nend process\n";

TEST_F(AppleScriptRoute, HandlerProcessGetsTheTextAndItsAnswerComesBack) {
  Provider();
  Script("upper.SCPT", kExclaim);
  const std::string typed = Script("typed-by-finder", kExclaim);
  AppleDouble sidecar;
  FinderInfo info;
  info.set_type(kOSAFileType);
  sidecar.set_finder_info(info);
  ASSERT_TRUE(WriteSidecar(typed, sidecar));

  for (const char* name : {"upper.SCPT", "typed-by-finder"}) {
    const ScriptRun run = Call(*this, name, "caf\xC3\xA9", true);
    EXPECT_EQ(run.output, "[caf\xC3\xA9]") << name;
    EXPECT_EQ(run.log, std::vector<std::string>{
                           "AppleScript succeeded, descriptor: <NSAppleEventDescriptor: 'utxt'(\"[caf\xC3\xA9]\")>"})
        << name;
  }
  // A service without input passes the empty text as the one parameter.
  EXPECT_EQ(Call(*this, "upper.SCPT", "", true).output, "[]");
  // Without output expected the answer is dropped, but the script still ran.
  EXPECT_EQ(Call(*this, "upper.SCPT", "x", false).output, "");
}

TEST_F(AppleScriptRoute, TheHandlerReceivesExactlyOneParameter) {
  Provider();
  Script("two.applescript", "on process(a, b)\n  return a & b\nend process\n");
  Script("one.applescript", "on process(a)\n  return a & \"!\"\nend process\n");
  EXPECT_EQ(Call(*this, "one.applescript", "x", true).output, "x!");
  const ScriptRun two = Call(*this, "two.applescript", "x", true);
  EXPECT_EQ(two.output, std::nullopt);
  ASSERT_EQ(two.log.size(), 2u);
  EXPECT_EQ(two.log[0].rfind("it broke! {", 0), 0u) << two.log[0];
}

TEST_F(AppleScriptRoute, ResultTable) {
  Provider();
  Script("error.scpt", "on process(t)\n  error \"boom\" number 42\nend process\n");
  Script("list.scpt", "on process(t)\n  return {1, 2}\nend process\n");
  Script("compiled.scpt", std::string("FasdUAS 1.101.10\x0e\x00\x00\x00\x04", 21));
  Script("broken.scpt", "on process(t\n  return t\n");
  Script("no-handler.scpt", "on other(t)\n  return t\nend other\n");
  const struct {
    const char* name;
    bool expecting_output;
    std::optional<std::string> output;
    const char* log_start;  // nullptr: nothing logged
  } cases[] = {
      {"error.scpt", true, std::nullopt, "it broke! {"},
      {"error.scpt", false, std::nullopt, "it broke! {"},
      {"no-handler.scpt", false, std::nullopt, "it broke! {"},
      {"list.scpt", true, std::nullopt, "AppleScript succeeded, descriptor: <NSAppleEventDescriptor: "},
      {"list.scpt", false, "", "AppleScript succeeded, descriptor: <NSAppleEventDescriptor: "},
      {"compiled.scpt", true, std::nullopt, nullptr},
      {"compiled.scpt", false, "", nullptr},
      {"broken.scpt", true, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const ScriptRun run = Call(*this, c.name, "abc", c.expecting_output);
    const std::string label = std::string(c.name) + (c.expecting_output ? " expecting output" : "");
    EXPECT_EQ(run.output, c.output) << label;
    if (c.log_start == nullptr) {
      // A script that does not load leaves one line that says why.
      ASSERT_EQ(run.log.size(), 1u) << label;
      EXPECT_NE(run.log[0].find("does not load"), std::string::npos) << label << ": " << run.log[0];
    } else {
      // A failure says next where it arose.
      const bool failed = std::string_view(c.log_start).starts_with("it broke!");
      ASSERT_EQ(run.log.size(), failed ? 2u : 1u) << label;
      EXPECT_EQ(run.log[0].rfind(c.log_start, 0), 0u) << label << ": " << run.log[0];
    }
  }
  const ScriptRun error = Call(*this, "error.scpt", "abc", true);
  EXPECT_NE(error.log[0].find("NSAppleScriptErrorNumber = 42;"), std::string::npos) << error.log[0];
  EXPECT_NE(error.log[0].find("NSAppleScriptErrorMessage = boom;"), std::string::npos) << error.log[0];
  EXPECT_NE(error.log[1].find("error.scpt failed at line 2, column 3: boom"), std::string::npos) << error.log[1];
}

TEST_F(AppleScriptRoute, ACancelIsLoggedAsSuchAndNoFailure) {
  Provider();
  Script("cancel.scpt", "on process(t)\n  error number -128\nend process\n");
  const ScriptRun run = Call(*this, "cancel.scpt", "abc", true);
  EXPECT_EQ(run.output, std::nullopt);
  EXPECT_EQ(run.log, std::vector<std::string>{"cancelled"});
}

}  // namespace
}  // namespace vantrel

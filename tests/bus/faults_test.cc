// The request path under faults, through a real bus: stopped requests are
// failures, scripts are never stopped for what they do after answering, and
// nothing a script leaves behind holds the service.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits (bounded) for `path` to hold something.
std::string WaitForFile(const std::string& path, std::chrono::seconds at_most) {
  const auto until = std::chrono::steady_clock::now() + at_most;
  while (ReadFile(path).empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ReadFile(path);
}

class Faults : public ServicesTest {
 protected:
  // One bundle whose entries are the scripts of `scripts` (title, script).
  void InstallScripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
    ServiceSpec setup = NamedSpec(scripts[0].first, "faults", scripts[0].second);
    setup.script_name = scripts[0].first + ".sh";
    for (size_t i = 1; i < scripts.size(); ++i) {
      setup.more_entries.emplace_back(scripts[i].first, scripts[i].first + ".sh");
      setup.more_scripts[scripts[i].first + ".sh"] = scripts[i].second;
    }
    Install(setup);
    ASSERT_EQ(Register(bus_.ServiceFolder() + "/" + scripts[0].first + ".service").exit_status, 0);
  }
  std::string Home() { return bus_.environment().at("HOME"); }
};

TEST_F(Faults, WhatAScriptDoesAfterItsAnswerNeitherCutsNorHoldsTheRequest) {
  InstallScripts({
      // Half an answer before the deadline: never an answer.
      {"Half", "#!/bin/sh\necho 'first half'\nsleep 6\necho 'second half'\n"},
      // Writes to stderr after its answer and closing stdout: runs to its end.
      {"Late", "#!/bin/sh\necho answer\nexec >&-\nsleep 0.5\necho 'still working' >&2\necho done > \"$HOME/late.mark\"\n"},
      // A helper left in the background holds stdout: the answer comes anyway.
      {"Background", "#!/bin/sh\ntr a-z A-Z\nsleep 8 &\n"},
      // A "#!" line with a byte that is not UTF-8: a failure, told in UTF-8.
      {"Latin", "#!/bin/sh\xE9\necho x\n"},
  });
  const struct {
    std::string title;
    int exit_status;
    std::string out;
    std::string in_stderr;
  } cases[] = {
      {"Half", 1, "", "deadline"},
      {"Late", 0, "answer\n", ""},
      {"Background", 0, "ABC", ""},
      {"Latin", 1, "", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = Vantrel({"perform", c.title, "--no-notify", "--timeout", "3"}, "abc");
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(Has(result.err, c.in_stderr)) << result.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  }
  EXPECT_EQ(WaitForFile(Home() + "/late.mark", std::chrono::seconds(3)), "done\n");

}

TEST_F(Faults, QuitStopsAHungScriptSoRestartWorks) {
  ServiceSpec setup = NamedSpec("Hangs", "hangs", "#!/bin/sh\necho $$ > \"$HOME/hangs.pid\"\nexec sleep 600\n");
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Hangs.service").exit_status, 0);
  const std::string program = std::string(VANTREL_BIN_DIR) + "/vantrel";
  const pid_t requester = fork();
  if (requester == 0) {
    execl(program.c_str(), program.c_str(), "perform", "Hangs", "--text", "x", "--no-notify", nullptr);
    _exit(127);
  }
  ASSERT_GT(requester, 0);
  const pid_t script = std::stoi(WaitForFile(Home() + "/hangs.pid", std::chrono::seconds(5)));

  const auto start = std::chrono::steady_clock::now();
  const ProcessResult restarted = Vantrel({"restart", "Hangs"});
  EXPECT_EQ(restarted.exit_status, 0) << restarted.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  int status = 0;
  waitpid(requester, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);  // its request failed; it never looked answered
  EXPECT_NE(kill(script, 0), 0);
}

}  // namespace
}  // namespace vantrel::test

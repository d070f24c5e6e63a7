// The request path under faults, through a real bus: stopped requests are
// failures, scripts are never stopped for what they do after answering, and
// nothing a script leaves behind holds the service.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "bus/bus_name.h"
#include "bus/pasteboard.h"
#include "bus/services_fixture.h"
#include "platform/sd_bus_handles.h"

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
  // One bundle whose entries are the scripts of `scripts` (title, script),
  // each entry also holding `entry_xml`.
  void InstallScripts(const std::vector<std::pair<std::string, std::string>>& scripts,
                      const std::string& entry_xml = "") {
    ServiceSpec setup = NamedSpec(scripts[0].first, "faults", scripts[0].second);
    setup.script_name = scripts[0].first + ".sh";
    setup.more_entry_xml = entry_xml;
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
      // Outlives the entry's NSTimeout, which a requester's 0 lifts.
      {"Slow", "#!/bin/sh\nsleep 1.5\ntr a-z A-Z\n"},
      // Its service ends mid-request (the script's parent is the service).
      {"Kills", "#!/bin/sh\nkill -KILL $PPID\nsleep 2\n"},
  }, "<key>NSTimeout</key><string>500</string>");
  const struct {
    std::string title;
    std::string timeout;  // seconds
    int exit_status;
    std::string out;
    std::string in_stderr;
  } cases[] = {
      {"Half", "3", 1, "", "deadline"},
      {"Late", "3", 0, "answer\n", ""},
      {"Background", "3", 0, "ABC", ""},
      {"Latin", "3", 1, "", "\xEF\xBF\xBD"},
      {"Slow", "0", 0, "ABC", ""},
      {"Kills", "3", 3, "", "the service ended before it answered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = Vantrel({"perform", c.title, "--no-notify", "--timeout", c.timeout}, "abc");
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(Has(result.err, c.in_stderr)) << result.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  }
  EXPECT_EQ(WaitForFile(Home() + "/late.mark", std::chrono::seconds(3)), "done\n");

}

// What a stop means for a script's own children, and what a request is
// bounded by: the deadline reaches `do shell script`; a helper that cleans
// up on SIGTERM has its two seconds; the log sent back keeps its last 64 KiB.
TEST_F(Faults, StopsReachEveryChildAndOutcomesStayBounded) {
  ServiceSpec setup = NamedSpec("Shell", "bounded");
  setup.script_name = "shell.applescript";
  setup.script = "on process(t)\n  do shell script \"sleep 8\"\n  return t\nend process\n";
  setup.more_entries = {{"Cleans", "cleans.sh"}, {"Logs", "logs.applescript"}};
  setup.more_scripts = {
      {"cleans.sh", "#!/bin/sh\n(trap 'sleep 1; echo cleaned > \"$HOME/cleaned\"; exit' TERM\n"
                    " while :; do sleep 0.1; done) &\nwait\n"},
      {"logs.applescript", "on process(t)\n  set line to \"\"\n  repeat 1000 times\n    set line to line & \"x\"\n"
                           "  end repeat\n  repeat 2000 times\n    log line\n  end repeat\n  return t\nend process\n"},
  };
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Shell.service").exit_status, 0);

  for (const char* title : {"Shell", "Cleans"}) {
    SCOPED_TRACE(title);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult stopped = Vantrel({"perform", title, "--no-notify", "--timeout", "1"}, "abc");
    EXPECT_EQ(stopped.exit_status, 1) << stopped.err;
    EXPECT_EQ(stopped.out, "");
    EXPECT_TRUE(Has(stopped.err, "deadline")) << stopped.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  EXPECT_EQ(WaitForFile(Home() + "/cleaned", std::chrono::seconds(3)), "cleaned\n");

  const ProcessResult logged = Vantrel({"perform", "Logs", "--no-notify", "--verbose"}, "abc");
  EXPECT_EQ(logged.exit_status, 0) << logged.err.substr(0, 500);
  EXPECT_EQ(logged.out, "abc");
  EXPECT_LT(logged.err.size(), size_t{80 * 1024});
  EXPECT_TRUE(Has(logged.err, "AppleScript succeeded")) << logged.err.substr(logged.err.size() - 300);
}

// A value is what was checked when the request arrived: a file that grows
// later, or one whose size says less than a read gives (/proc), is read only
// to that size, by an executable as by an AppleScript.
TEST_F(Faults, AValueIsReadOnlyToTheSizeThatWasChecked) {
  ServiceSpec setup = NamedSpec("Count", "sizes", "#!/bin/sh\ntouch \"$HOME/ready\"\nsleep 0.5\nwc -c\n");
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Count.service").exit_status, 0);
  const std::string vantrel = std::string(VANTREL_BIN_DIR) + "/vantrel";

  const ProcessResult proc = RunProcess({"/bin/sh", "-c", "exec \"$0\" perform Count --no-notify < /proc/version", vantrel},
                                        Options());
  EXPECT_EQ(proc.exit_status, 0) << proc.err;
  EXPECT_EQ(proc.out, "0\n");

  const std::string file = Home() + "/selection.txt";
  WriteFile(file, "ten bytes.");
  std::remove((Home() + "/ready").c_str());
  std::thread grow([&] {
    WaitForFile(Home() + "/ready", std::chrono::seconds(5));
    std::ofstream(file, std::ios::app) << std::string(1 << 20, 'x');
  });
  const ProcessResult grown =
      RunProcess({"/bin/sh", "-c", "exec \"$0\" perform Count --no-notify < \"$1\"", vantrel, file}, Options());
  grow.join();
  EXPECT_EQ(grown.exit_status, 0) << grown.err;
  EXPECT_EQ(grown.out, "10\n");
}

// The idle time counts from the last answer, not from a request's start.
TEST_F(Faults, IdleTimeCountsFromTheLastAnswer) {
  ServiceSpec setup = NamedSpec("Slow", "idle", "#!/bin/sh\nsleep 3\ncat\n");
  setup.more_info_xml = "<key>VantrelIdleExitSeconds</key><integer>2</integer>";
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Slow.service").exit_status, 0);
  const ProcessResult slow = Vantrel({"perform", "Slow", "--no-notify"}, "abc");
  ASSERT_EQ(slow.out, "abc") << slow.err;
  const std::optional<pid_t> serving = OwnerOf("idle");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(serving);
  EXPECT_EQ(OwnerOf("idle"), serving);
}

TEST_F(Faults, ACallThatExpectsNoReplyRunsToItsEnd) {
  InstallScripts({{"Marks", "#!/bin/sh\nsleep 0.5\necho done > \"$HOME/marks.mark\"\n"}, {"Warm", "#!/bin/sh\ncat\n"}});
  // Running already: the bus drops a call that waits for the service to
  // start once its sender has left, and busctl leaves at once.
  ASSERT_EQ(BusctlPerform("faults", "Warm", {{"NSStringPboardType", "x"}}).exit_status, 0);
  sd_bus* raw = nullptr;
  ASSERT_GE(sd_bus_open_user(&raw), 0);
  const SdBus bus(raw);
  sd_bus_message* raw_call = nullptr;
  ASSERT_GE(sd_bus_message_new_method_call(bus.get(), &raw_call, "org.vantrel.Service.faults", kServiceObjectPath,
                                           kServiceInterface, "Perform"),
            0);
  const SdBusMessage call(raw_call);
  const char byte = 'x';
  ASSERT_GE(sd_bus_message_append(call.get(), "s", "Marks"), 0);
  ASSERT_GE(sd_bus_message_open_container(call.get(), 'a', "{say}"), 0);
  ASSERT_GE(sd_bus_message_open_container(call.get(), 'e', "say"), 0);
  ASSERT_GE(sd_bus_message_append(call.get(), "s", kNSStringPboardType), 0);
  ASSERT_GE(sd_bus_message_append_array(call.get(), 'y', &byte, 1), 0);
  ASSERT_GE(sd_bus_message_close_container(call.get()), 0);
  ASSERT_GE(sd_bus_message_close_container(call.get()), 0);
  // No cookie asked for: sent as a call that expects no reply.
  ASSERT_GE(sd_bus_send(bus.get(), call.get(), nullptr), 0);
  ASSERT_GE(sd_bus_flush(bus.get()), 0);
  EXPECT_EQ(WaitForFile(Home() + "/marks.mark", std::chrono::seconds(4)), "done\n") << ReadFile(bus_.LogPath());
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

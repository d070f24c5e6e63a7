// What a requester learns about its request: the outcome the service reports
// and what `vantrel perform` makes of it, on stderr and as a notification.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "bus/bus_name.h"
#include "bus/pasteboard.h"
#include "bus/request_outcome_wire.h"
#include "platform/memfd.h"
#include "platform/sd_bus_handles.h"
#include "bus/services_fixture.h"
#include "support/notification_server.h"

namespace vantrel::test {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Outcomes : public ServicesTest {
 protected:
  ProcessResult Perform(const std::string& title, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {"perform", title, "--no-notify"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return Vantrel(arguments, "abc");
  }
};

TEST_F(Outcomes, EachFailureIsExitOneWithItsCause) {
  struct Case {
    std::string title;
    std::string script_name;
    std::string script;
    int exit_status;
    std::vector<std::string> in_stderr;
  };
  const std::string flood = "#!/bin/sh\ncat\nhead -c 300000 /dev/zero | tr '\\0' e >&2\necho LAST >&2\nexit 2\n";
  const std::vector<Case> cases = {
      {"Fine", "fine.sh", "#!/bin/sh\ntr a-z A-Z\n", 0, {}},
      {"Fails", "fails.sh", "#!/bin/sh\necho partial\necho 'no such thing' >&2\nexit 1\n", 1,
       {"Fails: the script exited with status 1", "no such thing"}},
      {"Killed", "killed.sh", "#!/bin/sh\nkill -KILL $$\n", 1, {"Killed: the script was ended by SIGKILL"}},
      {"Floods", "floods.sh", flood, 1, {"status 2", "LAST"}},
      {"Silent", "silent.sh", "#!/bin/sh\nexit 3\n", 1, {"status 3"}},
      {"Raises", "raises.applescript", "on process(t)\n  error \"bad input\" number 42\nend process\n", 1,
       {"Raises: line 2, column 3: bad input"}},
      {"Cancels", "cancels.applescript", "on process(t)\n  error number -128\nend process\n", 1,
       {"vantrel: Cancels: cancelled\n"}},
      {"Broken", "broken.applescript", "on process(t)\n  return (t\nend process\n", 1, {"no answer"}},
      {"Shh", "shh.sh", "#!/bin/shh\necho\n", 1, {"interpreter /bin/shh not found"}},
      {"Garbled", "garbled.sh", "#!/bin/sh\nprintf 'a\\377'\n", 1, {}},
  };
  ServiceSpec setup = NamedSpec("Fine", "outcomes", cases[0].script);
  setup.script_name = cases[0].script_name;
  for (size_t i = 1; i < cases.size(); ++i) {
    setup.more_entries.emplace_back(cases[i].title, cases[i].script_name);
    setup.more_scripts[cases[i].script_name] = cases[i].script;
  }
  // Names a script outside the bundle, which the resolver refuses.
  setup.more_entries.emplace_back("Escapes", "../../../escape.sh");
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Fine.service").exit_status, 0);
  // A missing script: the entry names a file the bundle does not hold.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const ProcessResult result = Perform(c.title);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    if (c.exit_status != 0) {
      EXPECT_EQ(result.out, "");  // not even a partial answer
    }
    for (const std::string& part : c.in_stderr) EXPECT_TRUE(Has(result.err, part)) << result.err;
  }
  EXPECT_EQ(Perform("Fine").out, "ABC");
  // The tail is bounded: 300 000 bytes written, at most the last 64 KiB kept.
  EXPECT_LT(Perform("Floods").err.size(), size_t{70000});

  // The request's own log lines, with the error number and where it lies.
  const ProcessResult raises = Perform("Raises", {"--verbose"});
  EXPECT_TRUE(Has(raises.err, "it broke!")) << raises.err;
  EXPECT_TRUE(Has(raises.err, "NSAppleScriptErrorNumber = 42")) << raises.err;
  EXPECT_TRUE(Has(raises.err, "raises.applescript failed at line 2, column 3: bad input")) << raises.err;
  const ProcessResult cancels = Perform("Cancels", {"--verbose"});
  EXPECT_FALSE(Has(cancels.err, "it broke!")) << cancels.err;
  EXPECT_TRUE(Has(cancels.err, "cancelled")) << cancels.err;
  const ProcessResult broken = Perform("Broken", {"--verbose"});
  EXPECT_TRUE(Has(broken.err, "broken.applescript does not load: error -")) << broken.err;
  EXPECT_TRUE(Has(broken.err, "on line 2")) << broken.err;
  // A script that failed leaves a line that says so, as its own doing.
  const struct {
    const char* title;
    const char* line;
  } failures[] = {
      {"Fails", "fails.sh exited with status 1"},
      {"Killed", "killed.sh was ended by SIGKILL"},
      {"Garbled", "The script's answer is not UTF-8 text"},
  };
  for (const auto& f : failures) {
    const ProcessResult failed = Perform(f.title, {"--verbose"});
    EXPECT_TRUE(Has(failed.err, f.line)) << f.title << ": " << failed.err;
  }
  // Lines from finding the script belong to the request's log too.
  const ProcessResult escapes = Perform("Escapes", {"--verbose"});
  EXPECT_TRUE(Has(escapes.err, "Refusing to run the script ../../../escape.sh")) << escapes.err;
}

TEST_F(Outcomes, ADeadlineStopsTheScriptsWholeGroupAndTheServiceGoesOn) {
  ServiceSpec setup = NamedSpec("Slow", "slow", "#!/bin/sh\necho $$ > \"$HOME/slow.pid\"\nsleep 600 &\nwait\n");
  setup.more_entries = {{"Quick", "quick.sh"}};
  setup.more_scripts = {{"quick.sh", "#!/bin/sh\ncat\n"}};
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Slow.service").exit_status, 0);

  const auto start = std::chrono::steady_clock::now();
  const ProcessResult slow = Perform("Slow", {"--timeout", "1"});
  EXPECT_EQ(slow.exit_status, 1);
  EXPECT_TRUE(Has(slow.err, "deadline")) << slow.err;
  // Nothing of its process group is left once the last of it is collected.
  const pid_t group = std::stoi(ReadFile(bus_.environment().at("HOME") + "/slow.pid"));
  while (kill(-group, 0) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(kill(-group, 0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(Perform("Quick").out, "abc");
}

TEST_F(Outcomes, ADeadlineStopsAnAppleScriptThatNeverEnds) {
  ServiceSpec setup = NamedSpec("Spin", "spin");
  setup.script_name = "spin.applescript";
  setup.script = "on process(t)\n  set n to 0\n  repeat\n    set n to n + 1\n  end repeat\nend process\n";
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Spin.service").exit_status, 0);
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult spun = Perform("Spin", {"--timeout", "1"});
  EXPECT_EQ(spun.exit_status, 1);
  EXPECT_TRUE(Has(spun.err, "deadline")) << spun.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(Outcomes, EndingTheRequesterStopsTheScript) {
  ServiceSpec setup = NamedSpec("Slow", "slow", "#!/bin/sh\necho $$ > \"$HOME/slow.pid\"\nexec sleep 600\n");
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Slow.service").exit_status, 0);
  const std::string pid_file = bus_.environment().at("HOME") + "/slow.pid";

  // Started by hand, so that the test can end it; this process's environment
  // already names the test's bus.
  const std::string program = std::string(VANTREL_BIN_DIR) + "/vantrel";
  const pid_t requester = fork();
  if (requester == 0) {
    execl(program.c_str(), program.c_str(), "perform", "Slow", "--text", "x", "--no-notify", nullptr);
    _exit(127);
  }
  ASSERT_GT(requester, 0);
  for (int i = 0; i < 500 && ReadFile(pid_file).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const pid_t script = std::stoi(ReadFile(pid_file));
  kill(requester, SIGKILL);
  int status = 0;
  waitpid(requester, &status, 0);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = kill(script, 0) != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

// A requester that sends a second request and leaves while the first one
// is still served: when the second is read, the signal of its leaving has
// long gone by, and the script is stopped all the same.
TEST_F(Outcomes, ARequesterGoneBeforeItsRequestIsReadStopsTheScript) {
  ServiceSpec setup =
      NamedSpec("Slow", "slow",
                "#!/bin/sh\nname=$(cat)\n[ \"$name\" = abc ] && exec printf done\n"
                "echo $$ > \"$HOME/$name.pid\"\nexec sleep 600\n");
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Slow.service").exit_status, 0);
  const std::string home = bus_.environment().at("HOME");
  {
    sd_bus* raw = nullptr;
    ASSERT_GE(sd_bus_open_user(&raw), 0);
    const SdBus bus(raw);
    for (const char* name : {"first", "second"}) {
      sd_bus_message* raw_call = nullptr;
      ASSERT_GE(sd_bus_message_new_method_call(bus.get(), &raw_call, BusNameForPortName("slow").c_str(),
                                               kServiceObjectPath, kServiceInterface, kRequestMethod),
                0);
      const SdBusMessage call(raw_call);
      const Result<UniqueFd> text = MakeSealedMemfd(name);
      ASSERT_TRUE(text);
      ASSERT_GE(sd_bus_message_append(call.get(), "sa{sh}", "Slow", 1, kNSStringPboardType, text->get()), 0);
      ASSERT_GE(AppendRequestOptions(call.get(), {}), 0);
      // With a cookie: a reply is expected (without one, sd-bus sends the
      // call as one that expects none, which runs to its end).
      uint64_t cookie = 0;
      ASSERT_GE(sd_bus_send(bus.get(), call.get(), &cookie), 0);
    }
    ASSERT_GE(sd_bus_flush(bus.get()), 0);
    for (int i = 0; i < 500 && ReadFile(home + "/first.pid").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(ReadFile(home + "/first.pid").empty());
  }  // the requester leaves the bus here
  // Requests are served one at a time in order: once a later one is
  // answered, the second one is over, and its script must not run on.
  const ProcessResult later = Perform("Slow");
  EXPECT_EQ(later.out, "done") << later.err;
  const std::string second = ReadFile(home + "/second.pid");
  if (!second.empty()) {  // it may have been stopped before it wrote anything
    const pid_t script = std::stoi(second);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
      gone = kill(script, 0) != 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    if (!gone) kill(script, SIGKILL);
  }
}

TEST_F(Outcomes, AFailureWithoutATerminalShowsOneNotification) {
  ServiceSpec setup = NamedSpec("Fails", "fails", "#!/bin/sh\nexit 1\n");
  setup.more_entries = {{"Works", "works.sh"}, {"Cancels", "cancels.applescript"}};
  setup.more_scripts = {{"works.sh", "#!/bin/sh\ncat\n"},
                        {"cancels.applescript", "on process(t)\nerror number -128\nend process\n"}};
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Fails.service").exit_status, 0);
  const NotificationServer server;

  // The test's standard error is a pipe, as from a hotkey.
  EXPECT_EQ(Vantrel({"perform", "Works"}, "x").exit_status, 0);
  EXPECT_EQ(server.shown().size(), 0u);
  // A cancel is no failure to tell anyone of.
  EXPECT_EQ(Vantrel({"perform", "Cancels"}, "x").exit_status, 1);
  EXPECT_EQ(server.shown().size(), 0u);
  EXPECT_EQ(Vantrel({"perform", "Fails"}, "x").exit_status, 1);
  ASSERT_EQ(server.shown().size(), 1u);
  EXPECT_EQ(server.shown()[0].summary, "Fails");
  EXPECT_EQ(Vantrel({"perform", "Fails", "--no-notify"}, "x").exit_status, 1);
  EXPECT_EQ(server.shown().size(), 1u);
}

}  // namespace
}  // namespace vantrel::test

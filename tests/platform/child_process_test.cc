#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/memfd.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using test::TempDir;
using test::WriteFile;

ChildOptions Shell(const std::string& command) {
  ChildOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", command};
  return options;
}

// The pid a script wrote to `path`; waits (bounded) for it to be there.
pid_t PidWrittenTo(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(path);
    pid_t pid = 0;
    if (in >> pid) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Whether the process `pid` (not our child) goes away within a few seconds.
bool Disappears(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The runner's shape: its own group, stderr's tail kept.
ChildOptions Script(const std::string& path) {
  ChildOptions options = RequestChildOptions(path, {});
  options.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}};
  options.errors = ChildErrors::kCapturedTail;
  return options;
}

Exchanged Exchange(const ChildOptions& options) {
  Result<Child> child = Child::Start(options);
  EXPECT_TRUE(child) << child.error().Describe();
  return child ? child->Exchange(options.stop) : Exchanged{};
}

TEST(Exchange, WritesAllTheInputAfterTheChildClosedItsOutput) {
  TempDir dir;
  const std::string script = dir / "count.sh";
  WriteFile(script, "#!/bin/sh\necho started\nexec >&-\nwc -c >&2\n", 0755);
  const std::string input(1 << 20, 'x');
  ChildOptions options = Script(script);
  options.input = ChildInput::kBytes;
  options.input_bytes = input;
  const Exchanged outcome = Exchange(options);
  EXPECT_EQ(outcome.output, "started\n");
  EXPECT_EQ(outcome.error_tail, "1048576\n");
  ASSERT_TRUE(outcome.exit);
  EXPECT_EQ(outcome.exit->how, ChildExit::How::kExited);
  EXPECT_EQ(outcome.exit->code, 0);
}

// Stderr is drained until the script ends, so one that writes to it after
// its answer is never ended for it; a helper left in the background that
// holds stdout holds the answer at most kOutputLinger past the script's exit.
TEST(Exchange, StderrIsDrainedToTheEndAndABackgroundHelperDoesNotHoldTheAnswer) {
  TempDir dir;
  const std::string late = dir / "late.sh";
  WriteFile(late, "#!/bin/sh\necho answer\nexec >&-\nsleep 1.5\necho 'still working' >&2\necho done > \"$0.mark\"\n",
            0755);
  Exchanged ran = Exchange(Script(late));
  EXPECT_EQ(ran.output, "answer\n");
  EXPECT_EQ(ran.error_tail, "still working\n");
  ASSERT_TRUE(ran.exit);
  EXPECT_EQ(ran.exit->how, ChildExit::How::kExited);
  EXPECT_EQ(test::ReadFile(late + ".mark"), "done\n");

  const std::string held = dir / "held.sh";
  WriteFile(held, "#!/bin/sh\necho answer\nsleep 300 &\necho $! > \"$0.pid\"\n", 0755);
  const auto start = std::chrono::steady_clock::now();
  ran = Exchange(Script(held));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ran.output, "answer\n");
  ASSERT_TRUE(ran.exit);
  EXPECT_EQ(ran.exit->code, 0);
  EXPECT_LT(took, std::chrono::seconds(5));
  kill(PidWrittenTo(held + ".pid"), SIGKILL);
}

TEST(Exchange, AFileIsTheInputAndTheOutputIsMovedIntoAFileUpToItsLimit) {
  TempDir dir;
  const std::string script = dir / "late.sh";
  // A background writer finishes the answer after the script itself ended.
  WriteFile(script, "#!/bin/sh\nwc -c\n(sleep 0.3; printf late) &\n", 0755);
  const Result<UniqueFd> input = MakeSealedMemfd(std::string(3 << 20, 'x'));
  const UniqueFd output(memfd_create("answer", MFD_CLOEXEC));
  ASSERT_TRUE(input && output);
  ASSERT_EQ(lseek(input->get(), 0, SEEK_SET), 0);  // the child reads from the descriptor's offset
  ChildOptions options = Script(script);
  options.input = ChildInput::kDescriptor;
  options.input_fd = input->get();
  options.output = ChildOutput::kMovedToFile;
  options.output_fd = output.get();
  Exchanged ran = Exchange(options);
  EXPECT_EQ(ran.output, "");
  EXPECT_FALSE(ran.output_error);
  EXPECT_FALSE(ran.output_cut);
  EXPECT_EQ(ReadFileFromStart(output.get(), 1024).value_or("(unreadable)"), "3145728\nlate");

  // An answer past the limit is cut and says so, in memory as in a file.
  for (const ChildOutput where : {ChildOutput::kCaptured, ChildOutput::kMovedToFile}) {
    const UniqueFd cut(memfd_create("cut", MFD_CLOEXEC));
    ChildOptions flood = Script("/bin/sh");
    flood.arguments = {"-c", "exec cat /dev/zero"};
    flood.output = where;
    flood.output_fd = cut.get();
    flood.output_limit = 100000;
    ran = Exchange(flood);
    EXPECT_TRUE(ran.output_cut);
    EXPECT_EQ(where == ChildOutput::kCaptured ? ran.output.size() : ReadFileFromStart(cut.get(), 1 << 20)->size(),
              100000u);
  }

  // An answer that cannot be kept whole is an error, not a shorter answer.
  const UniqueFd read_only(open((dir / "late.sh").c_str(), O_RDONLY | O_CLOEXEC));
  options.output_fd = read_only.get();
  EXPECT_TRUE(Exchange(options).output_error);
}

TEST(RunChild, ReportsStreamsAndEndsInEveryShape) {
  const UniqueFd output_file(memfd_create("output", MFD_CLOEXEC));
  const Result<UniqueFd> input_file = MakeSealedMemfd("from a file\n");
  ASSERT_TRUE(output_file && input_file);
  struct Case {
    const char* what;
    ChildOptions options;
    std::string output;
    std::string error_tail;
    ChildExit exit;
  };
  ChildOptions tail = Shell("printf 0123456789abcdef >&2; exit 3");
  tail.errors = ChildErrors::kCapturedTail;
  tail.error_tail_limit = 6;
  ChildOptions signalled = Shell("kill -TERM $$");
  ChildOptions no_input = Shell("cat; echo end");
  ChildOptions from_file = Shell("cat");
  from_file.input = ChildInput::kDescriptor;
  from_file.input_fd = input_file->get();
  ChildOptions to_file = Shell("echo to the file");
  to_file.output = ChildOutput::kDescriptor;
  to_file.output_fd = output_file.get();
  ChildOptions discarded = Shell("echo gone; echo gone too >&2");
  discarded.output = ChildOutput::kDiscarded;
  discarded.errors = ChildErrors::kDiscarded;
  ChildOptions searched;
  searched.program = "printf";  // found on PATH
  searched.arguments = {"%s", "found"};
  lseek(input_file->get(), 0, SEEK_SET);
  Case cases[] = {
      {"the stderr tail keeps the last bytes", tail, "", "abcdef", {ChildExit::How::kExited, 3}},
      {"a signal is reported as such", signalled, "", "", {ChildExit::How::kSignalled, SIGTERM}},
      {"no input is end of file", no_input, "end\n", "", {ChildExit::How::kExited, 0}},
      {"input from a descriptor", from_file, "from a file\n", "", {ChildExit::How::kExited, 0}},
      {"output to a descriptor", to_file, "", "", {ChildExit::How::kExited, 0}},
      {"discarded streams", discarded, "", "", {ChildExit::How::kExited, 0}},
      {"a bare name is searched on PATH", searched, "found", "", {ChildExit::How::kExited, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildRun run = RunChild(c.options);
    ASSERT_FALSE(run.failure) << run.failure->Describe();
    EXPECT_EQ(run.exchanged.output, c.output);
    EXPECT_EQ(run.exchanged.error_tail, c.error_tail);
    ASSERT_TRUE(run.exchanged.exit);
    EXPECT_EQ(run.exchanged.exit->how, c.exit.how);
    EXPECT_EQ(run.exchanged.exit->code, c.exit.code);
    EXPECT_EQ(run.exchanged.stopped, Stopped::kNo);
  }
  EXPECT_EQ(ReadFileFromStart(output_file.get(), 1024).value_or("(unreadable)"), "to the file\n");
}

TEST(RunChild, AStderrPipeHeldByAGrandchildDoesNotHoldTheExchange) {
  TempDir dir;
  ChildOptions options = Shell("sleep 300 >/dev/null & echo $! > " + (dir / "pid") + "; echo said >&2");
  options.errors = ChildErrors::kCapturedTail;
  const ChildRun run = RunChild(options);
  EXPECT_EQ(run.exchanged.error_tail, "said\n");
  EXPECT_EQ(run.exchanged.exit->code, 0);
  kill(PidWrittenTo(dir / "pid"), SIGKILL);
}

// The group gets SIGKILL kStopGrace after SIGTERM, whatever its leader
// does: a helper that cleans up on TERM has its time, one that ignores TERM
// is killed.
TEST(RunChild, AStoppedGroupHasItsGraceAfterTheLeaderEnds) {
  TempDir dir;
  ChildOptions options = Shell("(trap 'sleep 1; echo cleaned > " + (dir / "helper") + "; exit' TERM; echo $$ > " +
                               (dir / "pid") + "; while :; do sleep 0.05; done) & echo ready; wait");
  options.group = ProcessGroup::kOwn;
  options.stop.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  const ChildRun run = RunChild(options);
  EXPECT_EQ(run.exchanged.stopped, Stopped::kDeadlinePassed);
  EXPECT_EQ(test::ReadFile(dir / "helper"), "cleaned\n");
}

TEST(RunChild, ADeadlineStopsTheWholeGroupAndEscalatesToSigkill) {
  TempDir dir;
  // The shell and what it starts ignore SIGTERM, so only SIGKILL ends them.
  ChildOptions options = Shell("trap '' TERM; sleep 300 & echo $! > " + (dir / "pid") + "; echo ready; wait");
  options.input = ChildInput::kBytes;
  options.input_bytes = "never read";
  options.group = ProcessGroup::kOwn;
  options.stop.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  const ChildRun run = RunChild(options);
  EXPECT_EQ(run.exchanged.output, "ready\n");
  EXPECT_EQ(run.exchanged.stopped, Stopped::kDeadlinePassed);
  ASSERT_TRUE(run.exchanged.exit);
  EXPECT_EQ(run.exchanged.exit->how, ChildExit::How::kSignalled);
  EXPECT_EQ(run.exchanged.exit->code, SIGKILL);
  EXPECT_TRUE(Disappears(PidWrittenTo(dir / "pid")));
}

TEST(RunChild, TheCancelHookStopsTheChildWhenItSaysSo) {
  Result<Pipe> requester = MakePipe();
  ASSERT_TRUE(requester);
  int asked = 0;
  ChildOptions options = Shell("echo waiting; exec sleep 300");
  options.stop.cancel_fd = requester->read_end.get();
  // The first wake-up is not a reason to stop; the second is.
  options.stop.should_stop = [&] {
    char byte;
    [[maybe_unused]] const ssize_t n = read(requester->read_end.get(), &byte, 1);
    return ++asked == 2;
  };
  std::thread leaving([&] {
    for (int i = 0; i < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      [[maybe_unused]] const ssize_t n = write(requester->write_end.get(), "x", 1);
    }
  });
  const ChildRun run = RunChild(options);
  leaving.join();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(run.exchanged.output, "waiting\n");
  EXPECT_EQ(run.exchanged.stopped, Stopped::kCancelled);
  EXPECT_EQ(run.exchanged.exit->how, ChildExit::How::kSignalled);
  EXPECT_EQ(run.exchanged.exit->code, SIGTERM);
}

TEST(Child, DroppingTheHandleOfARunningChildNeitherWaitsNorLeavesItUncollected) {
  std::optional<Child> child;
  {
    Result<Child> started = Child::Start(Shell("exec sleep 300"));
    ASSERT_TRUE(started);
    child = std::move(*started);
  }
  const pid_t pid = child->pid();
  child.reset();  // returns at once: the child still runs
  EXPECT_EQ(kill(pid, 0), 0);
  kill(pid, SIGKILL);
  // Collected by the next start, once it has ended.
  for (int i = 0; i < 500 && kill(pid, 0) == 0; ++i) {
    RunChild(Shell("true"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(kill(pid, 0), 0) << "left as a zombie";
}

TEST(FindOnPath, SearchesOnlyAbsoluteFolders) {
  TempDir dir;
  WriteFile(dir / "bin/tool", "#!/bin/sh\n", 0755);
  WriteFile(dir / "bin/plain", "#!/bin/sh\n", 0644);
  const char* saved = std::getenv("PATH");
  const std::string saved_path = saved != nullptr ? saved : "";
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  setenv("PATH", ("bin::" + (dir / "bin")).c_str(), 1);
  EXPECT_EQ(FindOnPath("tool"), dir / "bin/tool");
  EXPECT_EQ(FindOnPath("plain"), std::nullopt);
  setenv("PATH", "bin:", 1);
  EXPECT_EQ(FindOnPath("tool"), std::nullopt) << "a relative entry was searched";
  EXPECT_EQ(FindOnPath("./bin/tool"), "./bin/tool");
  setenv("PATH", saved_path.c_str(), 1);
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace vantrel

#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using test::HelperProgram;
using test::TempDir;
using test::WriteFile;

// The service ignores SIGPIPE from its first instruction; so does this program.
class IgnoreSigpipe : public testing::Environment {
 public:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
};
testing::Environment* const kIgnoreSigpipe = testing::AddGlobalTestEnvironment(new IgnoreSigpipe);

// Bytes of every value, NULs included, in an order that does not repeat soon.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 23);
  }
  return bytes;
}

std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir / name;
  WriteFile(path, "#!/bin/sh\n" + body, 0755);
  return path;
}

ChildOptions Spec(const std::string& path, const std::optional<std::string>& input,
                  std::map<std::string, std::string> environment = {{"PATH", "/usr/bin:/bin"}}) {
  ChildOptions options;
  options.program = path;
  options.environment = std::move(environment);
  options.input = input ? ChildInput::kBytes : ChildInput::kInherited;
  if (input) options.input_bytes = *input;
  return options;
}

// What the child wrote on stdout up to its end (or its exit and the linger).
std::string RunTask(const ChildOptions& options) {
  Result<Child> child = Child::Start(options);
  if (!child) return "(not started: " + child.error().Describe() + ")";
  return child->Exchange({}).output;
}

size_t OpenDescriptorCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

struct ChildStates {
  int running = 0;
  int zombies = 0;
};

// Our children as /proc shows them now.
ChildStates CountChildren() {
  ChildStates states;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != getpid()) continue;
    (state == 'Z' ? states.zombies : states.running)++;
  }
  return states;
}

// Waits (bounded) until every child of ours has finished running.
void SettleChildren() {
  for (int i = 0; i < 500 && CountChildren().running > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(RunTask, ExchangesInputAndOutputInEveryShapeOfChild) {
  TempDir dir;
  const std::string big = Pattern(8 << 20);
  const std::string two_mib = Pattern(2 << 20);
  struct Case {
    const char* what;
    std::string program;
    std::string input;
    std::string expected;
  } cases[] = {
      {"echoes megabytes", "/bin/cat", big, big},
      {"answers before reading", Script(dir, "first.sh", "head -c 2097152 /dev/zero\nexec cat\n"), two_mib,
       std::string(2 << 20, '\0') + two_mib},
      {"never reads", Script(dir, "ignore.sh", "echo ignored\n"), big, "ignored\n"},
      {"reads a part, then stops", Script(dir, "head.sh", "exec head -c 1000\n"), big, big.substr(0, 1000)},
      {"closes stdin, then answers at length", Script(dir, "close.sh", "exec 0<&-\nhead -c 4194304 /dev/zero\n"), big,
       std::string(4 << 20, '\0')},
      {"exits at once", Script(dir, "exit.sh", "exit 0\n"), big, ""},
      {"empty input is end of file at once", "/bin/cat", "", ""},
      {"exit status is ignored", Script(dir, "fail.sh", "printf text\nexit 3\n"), "", "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string output = RunTask(Spec(c.program, c.input));
    EXPECT_EQ(output.size(), c.expected.size());
    EXPECT_TRUE(output == c.expected);
  }
}

TEST(RunTask, WithoutInputTheChildReadsTheServicesOwnStdin) {
  TempDir dir;
  WriteFile(dir / "stdin.txt", "the service's own stdin\n");
  const UniqueFd saved(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3));
  const UniqueFd file(open((dir / "stdin.txt").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(saved && file);
  ASSERT_EQ(dup2(file.get(), STDIN_FILENO), STDIN_FILENO);

  const std::string output = RunTask(Spec("/bin/cat", std::nullopt));
  dup2(saved.get(), STDIN_FILENO);
  EXPECT_EQ(output, "the service's own stdin\n");
}

TEST(RunTask, PassesTheEnvironmentWholeAndNoArguments) {
  const std::string program = HelperProgram("task_print_args_env");
  const std::optional<std::string> no_bytes = "";
  const ChildOptions task =
      Spec(program, no_bytes, {{"A", "1"}, {"EMPTY", ""}, {"VantrelMode", "YES"}, {"WITH SPACE", "x=y z"}});
  EXPECT_EQ(RunTask(task), "arg " + program + "\nenv A=1\nenv EMPTY=\nenv VantrelMode=YES\nenv WITH SPACE=x=y z\n");
}

TEST(RunTask, ReturnsAtEndOfOutputWhileTheChildGoesOnRunning) {
  TempDir dir;
  // It closes every stream, input too: the exchange lasts until the input is
  // written or the child stopped reading, and then only stdout counts.
  const std::string script =
      Script(dir, "linger.sh", "echo partial\necho $$ > \"$0.pid\"\nexec sleep 300 <&- >&- 2>&-\n");
  EXPECT_EQ(RunTask(Spec(script, Pattern(1 << 20))), "partial\n");

  const pid_t child = std::stoi(test::ReadFile(script + ".pid"));
  EXPECT_EQ(kill(child, 0), 0) << "the call waited for the child's exit";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(RunTask, FilesThatCannotBeStartedAreErrorsNamingTheCall) {
  TempDir dir;
  WriteFile(dir / "plain.txt", "#!/bin/sh\necho hi\n", 0644);
  WriteFile(dir / "no-shebang", "echo hi\n", 0755);
  WriteFile(dir / "no-interpreter", "#!/nonexistent/sh\necho hi\n", 0755);
  test::MakeDirs(dir / "folder");
  const std::string paths[] = {dir / "missing", dir / "plain.txt", dir / "no-shebang", dir / "no-interpreter",
                               dir / "folder", ""};
  const size_t descriptors = OpenDescriptorCount();
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::optional<std::string> input = "input";
    const Result<Child> child = Child::Start(Spec(path, input));
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().call, path.empty() ? "PATH search for" : "posix_spawn");
    EXPECT_EQ(child.error().path, path);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(RunTask, OnlyTheStandardDescriptorsReachTheChild) {
  TempDir dir;
  WriteFile(dir / "held.txt", "x");
  const UniqueFd held(open((dir / "held.txt").c_str(), O_RDONLY | O_CLOEXEC));
  Result<Pipe> pipe = MakePipe();
  ASSERT_TRUE(held && pipe);
  EXPECT_EQ(fcntl(pipe->read_end.get(), F_GETFD), FD_CLOEXEC);
  EXPECT_EQ(fcntl(pipe->write_end.get(), F_GETFD), FD_CLOEXEC);

  EXPECT_EQ(RunTask(Spec(HelperProgram("task_list_fds"), "")), "0 1 2\n");
}

TEST(RunTask, TheChildStartsWithDefaultSignalsAndAnEmptyMask) {
  sigset_t blocked, previous_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);
  struct sigaction ignore {}, previous_int {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGINT, &ignore, &previous_int), 0);

  std::istringstream output(RunTask(Spec(HelperProgram("task_signal_state"), "")));
  sigaction(SIGINT, &previous_int, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  std::string blocked_label, blocked_hex, ignored_label, ignored_hex;
  output >> blocked_label >> blocked_hex >> ignored_label >> ignored_hex;
  ASSERT_EQ(blocked_label + ignored_label, "SigBlk:SigIgn:");
  EXPECT_EQ(std::stoull(blocked_hex, nullptr, 16), 0u);
  // glibc's posix_spawn leaves its own two reserved signals (32 and 33, below
  // the SIGRTMIN programs see) ignored in the child, whatever it is asked.
  const unsigned long long glibc_reserved = (1ull << (32 - 1)) | (1ull << (33 - 1));
  EXPECT_EQ(std::stoull(ignored_hex, nullptr, 16) & ~glibc_reserved, 0u) << ignored_hex;
}

TEST(RunTask, ManyRunsLeaveNeitherZombiesNorDescriptors) {
  TempDir dir;
  const std::string script = Script(dir, "quick.sh", "echo ok\n");
  const size_t descriptors = OpenDescriptorCount();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(RunTask(Spec(script, "in")), "ok\n");
  EXPECT_EQ(OpenDescriptorCount(), descriptors);

  // A child is collected at the next call once it has finished, so after one
  // more call only that call's own child may be left to collect.
  SettleChildren();
  RunTask(Spec(script, ""));
  SettleChildren();
  EXPECT_LE(CountChildren().zombies, 1);
}

TEST(RunTask, LeavesChildrenItDidNotStartAlone) {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  pid_t other = -1;
  ASSERT_EQ(posix_spawn(&other, program, nullptr, nullptr, argv, nullptr), 0);
  SettleChildren();

  RunTask(Spec("/bin/cat", ""));
  EXPECT_EQ(waitpid(other, nullptr, WNOHANG), other) << "someone else collected our child";
}

}  // namespace
}  // namespace vantrel

// vantrel log where no journal runs: the file a service keeps, followed as it
// grows and across the rename that keeps it small.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/service_log.h"
#include "bus/private_bus.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    if (JournalRuns()) GTEST_SKIP() << "a journal runs here: the lines go there, not to the file";
    WriteFile(dir_ / "echo.sh", "#!/bin/sh\ncat\n", 0755);
    ASSERT_EQ(Vantrel({"create", dir_ / "echo.sh", "--title", "Echo"}).exit_status, 0);
  }

  ProcessResult Vantrel(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {std::string(VANTREL_BIN_DIR) + "/vantrel"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProcess(argv, environment_);
  }

  TempDir dir_;
  // A state folder of this test's own, which the bus hands on to the service.
  int state_home_set_ = setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  PrivateBus bus_{dir_ / "bus"};
  RunOptions environment_{.set_environment = bus_.environment()};
  std::string file_ = ServiceLogFile("Echo");
};

TEST_F(Log, FollowShowsTheLinesOfLaterRequests) {
  // The follower runs while two requests are served; what it printed is read
  // once it is stopped.
  const std::string vantrel = std::string(VANTREL_BIN_DIR) + "/vantrel";
  const ProcessResult followed = RunProcess(
      {"/bin/bash", "-c",
       "\"$0\" log Echo --lines 0 --follow > '" + dir_ / "followed" + "' & follower=$!; sleep 0.5\n"
       "\"$0\" perform Echo --text one && \"$0\" perform Echo --text two; sleep 1; kill $follower",
       vantrel},
      environment_);
  EXPECT_EQ(followed.exit_status, 0) << followed.err;
  const std::vector<std::string> shown = LogMessages(ReadFile(dir_ / "followed"));
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Service Echo expects input? yep output? yep"), 2)
      << ReadFile(dir_ / "followed");
}

TEST_F(Log, KeepsTheFileSmallAndShowsLinesAcrossTheRename) {
  // A log just under the limit: the next request's lines take it past, and
  // it is renamed aside.
  std::string filler;
  while (filler.size() < kServiceLogFileLimit - 100) {
    filler += "2026-12-15 12:34:56.789 EchoService[1:1] old line\n";
  }
  WriteFile(file_, filler);
  ASSERT_EQ(Vantrel({"perform", "Echo", "--text", "x"}).exit_status, 0);
  EXPECT_TRUE(std::filesystem::exists(file_ + ".1"));
  EXPECT_LE(std::filesystem::file_size(file_ + ".1"), kServiceLogFileLimit + 4096);

  ASSERT_EQ(Vantrel({"perform", "Echo", "--text", "y"}).exit_status, 0);
  const std::vector<std::string> shown = LogMessages(Vantrel({"log", "Echo", "--lines", "4"}).out);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown.back(), "Service Echo expects input? yep output? yep");
  const std::vector<std::string> all = LogMessages(Vantrel({"log", "Echo", "--lines", "100000"}).out);
  EXPECT_EQ(all.front(), "old line");
}

}  // namespace
}  // namespace vantrel::test

// Making a script executable: permissions only added, and only to a regular
// file of ours reached without a link.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file_manager.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(AddExecutePermission, AddsExecuteWhereReadIsAndNothingElse) {
  const test::TempDir dir;
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {
      {0600, 0700}, {0644, 0755}, {0640, 0750}, {0604, 0705}, {0755, 0755}, {0200, 0200}, {0000, 0000}, {04644, 04755},
  };
  for (const auto& c : cases) {
    const std::string name = "f" + std::to_string(c.before);
    test::WriteFile(dir / name, "x", c.before);
    ASSERT_EQ(chmod((dir / name).c_str(), c.before), 0);
    EXPECT_TRUE(AddExecutePermission(dir.path(), name).ok()) << std::oct << c.before;
    EXPECT_EQ(ModeOf(dir / name), c.after) << std::oct << c.before;
  }
}

TEST(AddExecutePermission, LeavesLinksFoldersOtherOwnersAndWhatTheyReachAlone) {
  const test::TempDir dir;
  const std::string target = dir / "private";
  test::WriteFile(target, "secret", 0600);
  test::WriteFile(dir / "real/inner", "secret", 0600);
  ASSERT_EQ(symlink(target.c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "folder link").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  test::WriteFile(dir / "theirs", "x", 0644);
  const bool chowned = geteuid() == 0 && chown((dir / "theirs").c_str(), 65534, 65534) == 0;

  const struct {
    std::string relative;
    const char* call;
    int error;
  } refused[] = {
      {"link", "fstat", EINVAL},              // a link at the end
      {"folder link/inner", "openat", ENOTDIR},  // a link on the way
      {"real/../private", "path", EXDEV},
      {"folder", "fstat", EINVAL},
      {"missing", "openat", ENOENT},
  };
  for (const auto& c : refused) {
    const Status status = AddExecutePermission(dir.path(), c.relative);
    ASSERT_FALSE(status.ok()) << c.relative;
    EXPECT_EQ(status.error().call, c.call) << c.relative;
    EXPECT_EQ(status.error().error, c.error) << c.relative;
  }
  EXPECT_EQ(ModeOf(target), 0600u);
  EXPECT_EQ(ModeOf(dir / "real/inner"), 0600u);
  EXPECT_EQ(ModeOf(dir / "folder"), 0700u);
  if (chowned) {
    EXPECT_EQ(AddExecutePermission(dir.path(), "theirs").error().error, EPERM);
    EXPECT_EQ(ModeOf(dir / "theirs"), 0644u);
  }
}

}  // namespace
}  // namespace vantrel

// Making a script executable: permissions only added, links and folders left alone.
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
    const std::string path = dir / ("f" + std::to_string(c.before));
    test::WriteFile(path, "x", c.before);
    ASSERT_EQ(chmod(path.c_str(), c.before), 0);
    EXPECT_TRUE(AddExecutePermission(path).ok()) << std::oct << c.before;
    EXPECT_EQ(ModeOf(path), c.after) << std::oct << c.before;
  }
}

TEST(AddExecutePermission, LeavesLinksFoldersAndTheirTargetsAlone) {
  const test::TempDir dir;
  const std::string target = dir / "private";
  test::WriteFile(target, "secret", 0600);
  const std::string link = dir / "link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const Status through_link = AddExecutePermission(link);
  ASSERT_FALSE(through_link.ok());
  EXPECT_EQ(through_link.error().error, EINVAL);
  EXPECT_EQ(ModeOf(target), 0600u);

  const std::string folder = dir / "folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(AddExecutePermission(folder).error().error, EINVAL);
  EXPECT_EQ(ModeOf(folder), 0700u);

  const Status missing = AddExecutePermission(dir / "missing");
  EXPECT_EQ(missing.error().Describe(), "open " + (dir / "missing") + ": No such file or directory");
}

}  // namespace
}  // namespace vantrel

// Path operations and file URLs, against real files in a temp folder.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file_manager.h"
#include "platform/file_url.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

TEST(StringByAppendingPathComponent, JoinsWithExactlyOneSeparator) {
  const struct {
    const char* base;
    const char* component;
    const char* expected;
  } cases[] = {
      {"/a/Resources", "script.sh", "/a/Resources/script.sh"},
      {"/a/Resources/", "script.sh", "/a/Resources/script.sh"},
      {"/a/Resources", "/script.sh", "/a/Resources/script.sh"},
      {"/", "x", "/x"},
      {"", "x", "x"},
      {"/a//b", "c/", "/a/b/c"},
      {"/a", "../b", "/a/../b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringByAppendingPathComponent(c.base, c.component), c.expected) << c.base << " + " << c.component;
  }
}

TEST(StringByStandardizingPath, FoldsComponentsAndExpandsTilde) {
  const std::string home = HomeDirectory();
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"/a/./b//c/", "/a/b/c"},
      {"/a/b/../c", "/a/c"},
      {"/a/Resources/../../x", "/x"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"~", home},
      {"~/x/y", home + "/x/y"},
      {"~root/x", "/root/x"},
      {"a/../../b", "../b"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringByStandardizingPath(c.path), c.expected) << c.path;
}

TEST(StringByResolvingSymlinksInPath, ReplacesLinksAlongThePath) {
  test::TempDir dir;
  test::WriteFile(dir / "real/file", "x");
  test::MakeDirs(dir / "other");
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "abs").c_str()), 0);
  ASSERT_EQ(symlink("real/file", (dir / "rel").c_str()), 0);
  ASSERT_EQ(symlink("../real", (dir / "other/up").c_str()), 0);
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  const std::string root = StringByResolvingSymlinksInPath(dir.path());  // $TMPDIR itself may be a link

  EXPECT_EQ(StringByResolvingSymlinksInPath(dir / "abs/file"), root + "/real/file");
  EXPECT_EQ(StringByResolvingSymlinksInPath(dir / "rel"), root + "/real/file");
  EXPECT_EQ(StringByResolvingSymlinksInPath(dir / "other/up/file"), root + "/real/file");
  // ".." after a link leaves the link's target, not the link's folder.
  EXPECT_EQ(StringByResolvingSymlinksInPath(dir / "other/up/../other"), root + "/other");
  // What does not exist is kept as written.
  EXPECT_EQ(StringByResolvingSymlinksInPath(dir / "abs/missing/x"), root + "/real/missing/x");
  // Nothing can be resolved: the path comes back unchanged.
  EXPECT_EQ(StringByResolvingSymlinksInPath(dir / "loop/x"), dir / "loop/x");
  EXPECT_EQ(StringByResolvingSymlinksInPath("relative/path"), "relative/path");
}

TEST(FileManager, ExistenceAndSizeOfTheEntryItself) {
  test::TempDir dir;
  test::WriteFile(dir / "empty", "");
  ASSERT_EQ(symlink((dir / "empty").c_str(), (dir / "link").c_str()), 0);
  bool is_directory = true;
  EXPECT_TRUE(FileExistsAtPath(dir / "link", &is_directory));
  EXPECT_FALSE(is_directory);
  EXPECT_TRUE(FileExistsAtPath(dir.path(), &is_directory));
  EXPECT_TRUE(is_directory);
  EXPECT_FALSE(FileExistsAtPath(dir / "missing"));
  EXPECT_EQ(FileSizeOfEntry(dir / "empty"), 0u);
  EXPECT_EQ(FileSizeOfEntry(dir / "link"), (dir / "empty").size());  // the link's own size
  EXPECT_EQ(FileSizeOfEntry(dir / "missing"), std::nullopt);
  EXPECT_EQ(DisplayNameAtPath(dir / "empty"), "empty");
}

TEST(FileURL, AbsoluteStringEncodesAsTheMacDoes) {
  test::TempDir dir;
  test::MakeDirs(dir / "a folder");
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"/tmp/x y/script.sh", "file:///tmp/x%20y/script.sh"},
      {"/tmp/caf\xC3\xA9.sh", "file:///tmp/caf%C3%A9.sh"},
      {"/tmp/100%.sh", "file:///tmp/100%25.sh"},
      {"/tmp/a#b?c\"d", "file:///tmp/a%23b%3Fc%22d"},
      {"/tmp/-._~!$&'()*+,;=:@", "file:///tmp/-._~!$&'()*+,;=:@"},
      {dir / "a folder", "file://" + dir.path() + "/a%20folder/"},
  };
  for (const auto& c : cases) {
    const FileURL url = FileURL::fileURLWithPath(c.path);
    EXPECT_EQ(url.absoluteString(), c.expected);
    EXPECT_EQ(url.path(), c.path);
  }
}

}  // namespace
}  // namespace vantrel

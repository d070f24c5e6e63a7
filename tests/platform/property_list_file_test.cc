#include "platform/property_list_file.h"
#include "platform/plist_library.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace vantrel::plist {
namespace {

using test::Python;
using test::TempDir;

TEST(PropertyListTest, AtomicWriteKeepsTheFileMode) {
  for (const mode_t mode : {0600, 0640}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const std::string path = dir / "Info.plist";
    test::WriteFile(path, "old", mode);
    ASSERT_TRUE(WriteXmlFileAtomically(path, Dictionary{{"ServiceSkeletonOriginalScriptPath", "/home/u/a.sh"}}));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(ReadFile(path).value_or(Value()),
              Value(Dictionary{{"ServiceSkeletonOriginalScriptPath", "/home/u/a.sh"}}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(PropertyListTest, ReadFileSaysWhichStepFailed) {
  TempDir dir;
  test::WriteFile(dir / "garbage.plist", "no property list", 0644);
  std::filesystem::create_directory(dir / "folder.plist");
  const struct {
    std::string path;
    const char* call;
    int error;
  } cases[] = {
      {dir / "missing.plist", "open", ENOENT},
      {dir / "folder.plist", "fstat", EINVAL},
      {dir / "garbage.plist", "parse", EINVAL},
  };
  for (const auto& c : cases) {
    const Result<Value> read = ReadFile(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error().call, c.call) << c.path;
    EXPECT_EQ(read.error().path, c.path);
    EXPECT_EQ(read.error().error, c.error) << c.path;
  }
}

TEST(PropertyListTest, FailedWriteLeavesTheOldFileAlone) {
  TempDir dir;
  const std::string folder = dir / "Contents";
  const std::string path = folder + "/Info.plist";
  test::WriteFile(path, "old bytes", 0644);
  // The write runs in a child under an ordinary user, as root could write anyway.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setegid(kNobody) != 0 || seteuid(kNobody) != 0)) _exit(2);
    _exit(WriteXmlFileAtomically(path, Dictionary{{"k", "v"}}) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(test::ReadFile(path), "old bytes");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  // A value too deep to write is refused before the file is touched.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  Value deep = Array{};
  for (int i = 1; i < 600; ++i) deep = Array{std::move(deep)};
  EXPECT_FALSE(WriteXmlFileAtomically(path, deep));
  EXPECT_EQ(test::ReadFile(path), "old bytes");
}

TEST(PropertyListTest, ValuesXmlCannotHoldLeaveTheFileAsItWas) {
  const struct {
    Value value;
    const char* why;
  } cases[] = {
      {Dictionary{{"k", std::string("a\0b", 3)}}, "a string holds a NUL character"},
      {Dictionary{{"k", "a\x01" "b"}}, "a string holds a control character"},
      {Dictionary{{"k\x1f", "v"}}, "a key holds a control character"},
      {Array{Array{"\xEF\xBF\xBE"}}, "a string holds the non-character U+FFFE or U+FFFF"},
      {Dictionary{{"k", "\xC3"}}, "a string holds bytes that are not UTF-8"},
      // Written, these would come back as another date or as none.
      {Dictionary{{"d", Date{-31588531201.0}}}, "a date lies outside the years 1000 to 9999"},
      {Dictionary{{"d", Date{252423993600.0}}}, "a date lies outside the years 1000 to 9999"},
      {Dictionary{{"d", Date{NAN}}}, "a date lies outside the years 1000 to 9999"},
  };
  TempDir dir;
  const std::string path = dir / "Info.plist";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(WhyNotXml(c.value), c.why);
    test::WriteFile(path, "old bytes", 0644);
    EXPECT_FALSE(WriteXmlFileAtomically(path, c.value));
    EXPECT_EQ(test::ReadFile(path), "old bytes");
  }
  // Tab, LF, CR and the rest of Unicode are fine, and so are the first and
  // last dates XML holds.
  EXPECT_EQ(WhyNotXml(Array{Date{-31588531200.0}, Date{252423993599.5}}), std::nullopt);
  EXPECT_EQ(WhyNotXml(Dictionary{{"k\t", "\n\r\x7f\xEF\xBF\xBD\xF0\x9F\x98\x80"}}), std::nullopt);
}

TEST(PropertyListTest, StringsWithNulFromBinaryListsKeepTheirWholeText) {
  // libplist alone would cut each of these at its NUL; the rewrite must see
  // the whole text to know that it cannot write it.
  const std::string binary = Python(R"(
import plistlib, sys
value = {'k': 'a\0b', 'list': ['x\0', ['\u00e9\0z']], 'plain': 'p'}
sys.stdout.buffer.write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
)",
                                    {});
  const Value expected = Dictionary{{"k", std::string("a\0b", 3)},
                                    {"list", Array{std::string("x\0", 2), Array{std::string("\xC3\xA9\0z", 4)}}},
                                    {"plain", "p"}};
  EXPECT_EQ(Parse(PlistLibrary(), binary), std::optional<Value>(expected));
  TempDir dir;
  const std::string path = dir / "Info.plist";
  test::WriteFile(path, binary, 0644);
  const Result<Value> read = ReadFile(path);
  ASSERT_TRUE(read);
  EXPECT_FALSE(WriteXmlFileAtomically(path, *read));
  EXPECT_EQ(test::ReadFile(path), binary);
}

TEST(PropertyListTest, TemporaryFilesFitAndThoseOfAKilledWriterGo) {
  TempDir dir;
  // A name whose own length leaves no room for any suffix.
  const std::string name(255, 'n');
  const std::string path = dir / name;
  const std::string stale = dir.path() + "/." + name.substr(0, 239) + ".vantrel-AbC123";
  test::WriteFile(stale, "left by a killed writer", 0600);
  // One still being written holds its lock and is left alone.
  const std::string busy = dir.path() + "/." + name.substr(0, 239) + ".vantrel-busy00";
  test::WriteFile(busy, "being written", 0600);
  const int held = open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::string other = dir / ".other.vantrel-AbC123";
  test::WriteFile(other, "another file's", 0600);

  ASSERT_TRUE(WriteXmlFileAtomically(path, Dictionary{{"k", "v"}}));
  EXPECT_EQ(ReadFile(path).value_or(Value()), Value(Dictionary{{"k", "v"}}));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(busy));
  EXPECT_TRUE(std::filesystem::exists(other));
  close(held);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

}  // namespace
}  // namespace vantrel::plist

// Which copy of the script a request runs, judged on real files, folders,
// links and missing paths, with the two dialogs faked.
#include <unistd.h>

#include <filesystem>

#include "locate_fixture.h"
#include "platform/file_manager.h"

namespace vantrel::test {
namespace {

// A directory whose size the file system reports as 0 (procfs does).
constexpr char kZeroSizeDirectory[] = "/proc/sys/kernel";

enum class Entry { kFile, kEmptyFile, kDirectory, kZeroSizeDirectory, kLinkToEmptyFile, kMissing, kNoPath };
enum class Expect { kRecordedCopy, kAliasCopy, kPrompt, kAlert };

struct Case {
  Entry recorded;
  Entry alias;
  Expect expect;
};

std::ostream& operator<<(std::ostream& out, Entry entry) {
  static const char* const kNames[] = {"file", "empty file", "directory", "zero-size directory",
                                       "link to empty file", "missing", "no path"};
  return out << kNames[static_cast<int>(entry)];
}

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << "recorded " << c.recorded << ", alias " << c.alias;
}

class DecisionTableTest : public LocateTest, public ::testing::WithParamInterface<Case> {
 protected:
  // Puts `entry` at `path`; the path the copy then has, nullopt for none.
  std::optional<std::string> Place(Entry entry, const std::string& path) {
    switch (entry) {
      case Entry::kFile:
        WriteFile(path, kNonEmptyScript, 0755);
        return path;
      case Entry::kEmptyFile:
        WriteFile(path, "", 0755);
        return path;
      case Entry::kDirectory:
        // An entry inside, so no file system reports the size as 0.
        WriteFile(path + "/entry", "x");
        return path;
      case Entry::kZeroSizeDirectory:
        return kZeroSizeDirectory;
      case Entry::kLinkToEmptyFile:
        WriteFile(path + ".target", "");
        EXPECT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
        return path;
      case Entry::kMissing:
        return path;
      case Entry::kNoPath:
        return std::nullopt;
    }
    return std::nullopt;
  }
};

TEST_P(DecisionTableTest, PicksTheCopyTheTableNames) {
  const Case c = GetParam();
  bool is_directory = false;
  if (!FileExistsAtPath(kZeroSizeDirectory, &is_directory) || !is_directory ||
      FileSizeOfEntry(kZeroSizeDirectory) != 0u) {
    GTEST_SKIP() << kZeroSizeDirectory << " is no zero-size directory here";
  }
  MakeDirs(Dir() + "/recorded");
  MakeDirs(Dir() + "/alias");
  const std::optional<std::string> recorded = Place(c.recorded, Dir() + "/recorded/script.sh");
  const std::string alias_path = Dir() + "/alias/script.sh";

  BundleSetup setup;
  setup.recorded_path = recorded;
  if (c.alias == Entry::kMissing) {
    // An alias whose file has gone: it resolves to nothing.
    WriteFile(alias_path, kNonEmptyScript);
    setup.alias_target = alias_path;
  } else {
    setup.alias_target = Place(c.alias, alias_path);
  }
  MakeBundle(setup);
  if (c.alias == Entry::kMissing) {
    std::filesystem::remove(alias_path);
    ASSERT_EQ(AliasReferenceTarget(), std::nullopt);
  }

  testing::internal::CaptureStderr();
  const std::optional<FileURL> url = Resolve();
  const std::vector<std::string> log = LogMessages(testing::internal::GetCapturedStderr());

  switch (c.expect) {
    case Expect::kRecordedCopy:
      ASSERT_TRUE(url);
      EXPECT_EQ(url->path(), *recorded);
      break;
    case Expect::kAliasCopy:
      ASSERT_TRUE(url);
      EXPECT_EQ(url->path(), *setup.alias_target);
      break;
    case Expect::kPrompt:
      ASSERT_EQ(notifications_.shown_.size(), 1u);
      EXPECT_NE(std::get<std::string>(notifications_.shown_[0].dictionary.at(kCFUserNotificationAlertMessageKey))
                    .find("Script A is located at:\n" + *recorded + "\nScript B is located at:\n" + *setup.alias_target),
                std::string::npos);
      // The fake picks Script A.
      ASSERT_TRUE(url);
      EXPECT_EQ(url->path(), *recorded);
      break;
    case Expect::kAlert:
      EXPECT_EQ(url, std::nullopt);
      ASSERT_EQ(alert_.shown_.size(), 1u);
      EXPECT_EQ(alert_.shown_[0].message_text,
                std::string("The script on which the service ") + kServiceTitle + " is based on no longer exists.");
      break;
  }
  if (c.expect != Expect::kPrompt) {
    EXPECT_TRUE(notifications_.shown_.empty());
    EXPECT_TRUE(log.empty());  // the resolver itself logs nothing
  }
  if (c.expect != Expect::kAlert) {
    EXPECT_TRUE(alert_.shown_.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryStateAndSize, DecisionTableTest,
    ::testing::Values(
        // A file beats a missing copy or a directory, whatever its size.
        Case{Entry::kFile, Entry::kMissing, Expect::kRecordedCopy},
        Case{Entry::kEmptyFile, Entry::kMissing, Expect::kRecordedCopy},
        Case{Entry::kFile, Entry::kDirectory, Expect::kRecordedCopy},
        Case{Entry::kEmptyFile, Entry::kDirectory, Expect::kRecordedCopy},
        Case{Entry::kDirectory, Entry::kFile, Expect::kAliasCopy},
        Case{Entry::kDirectory, Entry::kEmptyFile, Expect::kAliasCopy},
        Case{Entry::kMissing, Entry::kFile, Expect::kAliasCopy},
        Case{Entry::kMissing, Entry::kEmptyFile, Expect::kAliasCopy},
        Case{Entry::kNoPath, Entry::kFile, Expect::kAliasCopy},
        // Two files: an empty one loses; otherwise the user decides.
        Case{Entry::kFile, Entry::kFile, Expect::kPrompt},
        Case{Entry::kFile, Entry::kEmptyFile, Expect::kRecordedCopy},
        Case{Entry::kEmptyFile, Entry::kFile, Expect::kAliasCopy},
        Case{Entry::kEmptyFile, Entry::kEmptyFile, Expect::kPrompt},
        // A link to an empty file is a file by its target, sized as a link.
        Case{Entry::kLinkToEmptyFile, Entry::kFile, Expect::kPrompt},
        // Directories and missing copies go by the sizes too.
        Case{Entry::kDirectory, Entry::kDirectory, Expect::kPrompt},
        Case{Entry::kDirectory, Entry::kZeroSizeDirectory, Expect::kRecordedCopy},
        Case{Entry::kZeroSizeDirectory, Entry::kDirectory, Expect::kAliasCopy},
        Case{Entry::kDirectory, Entry::kMissing, Expect::kRecordedCopy},
        Case{Entry::kMissing, Entry::kDirectory, Expect::kAliasCopy},
        Case{Entry::kMissing, Entry::kZeroSizeDirectory, Expect::kPrompt},
        // A copy without a path cannot be offered: the one that can be named wins.
        Case{Entry::kZeroSizeDirectory, Entry::kMissing, Expect::kRecordedCopy},
        Case{Entry::kNoPath, Entry::kZeroSizeDirectory, Expect::kAliasCopy},
        // Nothing anywhere, though the bundle's own copy is there.
        Case{Entry::kMissing, Entry::kMissing, Expect::kAlert},
        Case{Entry::kNoPath, Entry::kMissing, Expect::kAlert}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Row" + std::to_string(info.index); });

}  // namespace
}  // namespace vantrel::test

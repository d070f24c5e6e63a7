// Resolving alias records against real files: the path first, then the
// file's identity, then its name in its folder found by the folder's identity.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "support/mac_files.h"
#include "platform/alias.h"
#include "formats/alias_record.h"
#include "platform/alias_search.h"
#include "platform/file_identity.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

// A temp folder standing in for the home folder, which bounds the search.
class AliasResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    saved_home_ = home != nullptr ? std::optional<std::string>(home) : std::nullopt;
    setenv("HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
    else unsetenv("HOME");
  }

  test::TempDir home_;
  test::TempDir outside_;

 private:
  std::optional<std::string> saved_home_;
};

void Move(const std::string& from, const std::string& to) {
  test::MakeDirs(to.substr(0, to.rfind('/')));
  ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

// What an editor does on save: write a new file and rename it over the old.
void SaveThroughRename(const std::string& path) {
  test::WriteFile(path + ".swp", "#!/bin/sh\necho edited\n", 0755);
  Move(path + ".swp", path);
}

TEST_F(AliasResolution, FindsTheScriptWhereverItWentInsideTheHomeFolder) {
  const struct {
    const char* name;
    std::function<void(const test::TempDir& home, const test::TempDir& outside)> change;
    std::optional<std::string> expected;  // relative to the home folder
  } cases[] = {
      {"unchanged", [](auto&, auto&) {}, "work/scripts/tool.sh"},
      {"renamed in place", [](auto& h, auto&) { Move(h / "work/scripts/tool.sh", h / "work/scripts/renamed.sh"); },
       "work/scripts/renamed.sh"},
      {"moved to another folder",
       [](auto& h, auto&) { Move(h / "work/scripts/tool.sh", h / "archive/2026/old/tool-v1.sh"); },
       "archive/2026/old/tool-v1.sh"},
      {"folder moved", [](auto& h, auto&) { Move(h / "work/scripts", h / "projects/scripts-moved"); },
       "projects/scripts-moved/tool.sh"},
      {"folder moved, then the script saved through rename",
       [](auto& h, auto&) {
         Move(h / "work/scripts", h / "projects/scripts-moved");
         SaveThroughRename(h / "projects/scripts-moved/tool.sh");
       },
       "projects/scripts-moved/tool.sh"},
      {"replaced in place by another file",
       [](auto& h, auto&) {
         Move(h / "work/scripts/tool.sh", h / "work/tool.sh");
         test::WriteFile(h / "work/scripts/tool.sh", "new");
       },
       "work/scripts/tool.sh"},
      {"deleted", [](auto& h, auto&) { ASSERT_EQ(unlink((h / "work/scripts/tool.sh").c_str()), 0); }, std::nullopt},
      {"moved, then saved through rename",
       [](auto& h, auto&) {
         Move(h / "work/scripts/tool.sh", h / "elsewhere/tool.sh");
         SaveThroughRename(h / "elsewhere/tool.sh");
       },
       std::nullopt},
      {"moved out of the home folder",
       [](auto& h, auto& o) { Move(h / "work/scripts/tool.sh", o / "tool.sh"); }, std::nullopt},
  };
  for (const auto& c : cases) {
    test::TempDir home;
    test::TempDir outside;
    setenv("HOME", home.path().c_str(), 1);
    test::WriteFile(home / "work/scripts/tool.sh", "#!/bin/sh\necho hi\n", 0755);
    test::WriteFile(home / "work/scripts/other.sh", "#!/bin/sh\n", 0755);
    test::WriteFile(home / "work/notes.txt", "notes");
    test::MakeDirs(home / "projects");
    const std::optional<AliasObject> alias = MakeAlias(FileURL::fileURLWithPath(home / "work/scripts/tool.sh"));
    ASSERT_TRUE(alias) << c.name;

    c.change(home, outside);
    const std::optional<std::string> resolved = ResolveAlias(*alias);
    if (c.expected) {
      EXPECT_EQ(resolved, home / *c.expected) << c.name;
    } else {
      EXPECT_EQ(resolved, std::nullopt) << c.name;
    }
  }
}

TEST_F(AliasResolution, RecordsFromElsewhereResolveByTheirPath) {
  test::WriteFile(home_ / "doc.txt", "text");
  // A record of ours made on another machine: its identity means nothing here.
  AliasRecord foreign;
  foreign.target_name = "doc.txt";
  foreign.volume_path = "/";
  foreign.path_on_volume = home_ / "doc.txt";
  foreign.target_identity = FileIdentity{0xFFFF0001, 2, BirthTime{1, 0}};
  foreign.parent_identity = FileIdentity{0xFFFF0001, 1, BirthTime{1, 0}};
  const std::string ours = *EncodeAliasRecord(foreign);
  const std::string from_a_mac = test::MacVersion2Record(home_ / "doc.txt", "/");

  for (const std::string& record : {ours, from_a_mac}) {
    EXPECT_EQ(ResolveAlias({record, 0}), home_ / "doc.txt");
  }
  ASSERT_EQ(unlink((home_ / "doc.txt").c_str()), 0);
  for (const std::string& record : {ours, from_a_mac}) {
    EXPECT_EQ(ResolveAlias({record, 0}), std::nullopt);
  }
}

TEST_F(AliasResolution, MakeNeedsSomethingThatExists) {
  test::WriteFile(home_ / "real.sh", "x");
  ASSERT_EQ(symlink((home_ / "real.sh").c_str(), (home_ / "link.sh").c_str()), 0);
  ASSERT_EQ(symlink((home_ / "nowhere").c_str(), (home_ / "dangling").c_str()), 0);
  EXPECT_FALSE(MakeAlias(std::nullopt));
  EXPECT_FALSE(MakeAlias(FileURL::fileURLWithPath(home_ / "missing.sh")));
  EXPECT_FALSE(MakeAlias(FileURL::fileURLWithPath(home_ / "dangling")));
  EXPECT_FALSE(MakeAlias(FileURL::fileURLWithPath("relative.sh")));

  // A link's alias is an alias of what it points at.
  const auto through_link = MakeAlias(FileURL::fileURLWithPath(home_ / "link.sh"));
  ASSERT_TRUE(through_link);
  EXPECT_EQ(ParseAliasRecord(through_link->record)->PosixPath(), home_ / "real.sh");
  const auto folder = MakeAlias(FileURL::fileURLWithPath(home_.path()));
  ASSERT_TRUE(folder);
  EXPECT_EQ(ParseAliasRecord(folder->record)->kind, AliasKind::kFolder);
  EXPECT_EQ(ResolveAlias(*folder), home_.path());
}

TEST_F(AliasResolution, SearchStopsAtItsEntryLimitAndFollowsNoLinks) {
  test::WriteFile(home_ / "a/deep/er/target", "t");
  for (int i = 0; i < 50; ++i) test::WriteFile(home_ / ("a/filler-" + std::to_string(i)), "");
  const std::optional<FileIdentity> target = IdentityOf(home_ / "a/deep/er/target");
  ASSERT_TRUE(target);

  IdentitySearch search{home_ / "a", *target, std::nullopt, home_.path(), 20};
  IdentitySearchResult limited = FindByIdentity(search);
  EXPECT_FALSE(limited.target);
  EXPECT_LE(limited.entries_seen, 21u);

  search.max_entries = 1000;
  EXPECT_EQ(FindByIdentity(search).target, home_ / "a/deep/er/target");

  // Only through a link: not found, and the link loop does not hang the walk.
  Move(home_ / "a/deep/er/target", outside_ / "target");
  ASSERT_EQ(symlink(outside_.path().c_str(), (home_ / "a/link").c_str()), 0);
  ASSERT_EQ(symlink(home_.path().c_str(), (home_ / "a/loop").c_str()), 0);
  EXPECT_FALSE(FindByIdentity(search).target);
}

}  // namespace
}  // namespace vantrel

// The resolver over the life of a service: reference switched off, scripts
// moved and duplicated, a choice seen by the same process and the next one.
#include <unistd.h>

#include <filesystem>

#include "locate_fixture.h"
#include "platform/file_manager.h"

namespace vantrel::test {
namespace {

class ResolverTest : public LocateTest {
 protected:
  FileURL BundleCopy() const {
    return FileURL::fileURLWithPath(StringByResolvingSymlinksInPath(ResourcesPath() + "/" + kScriptName));
  }
  std::string ScriptA() const { return Dir() + "/a/script.sh"; }
  std::string ScriptB() const { return Dir() + "/b/script.sh"; }

  // Two full copies: the recorded path names A, the alias reference leads to B.
  void MakeDuplicatedScript() {
    WriteFile(ScriptA(), kNonEmptyScript, 0755);
    WriteFile(ScriptB(), kNonEmptyScript, 0755);
    MakeBundle({.recorded_path = ScriptA(), .alias_target = ScriptB()});
  }
};

TEST_F(ResolverTest, OnlyTheExactStringRefConsultsTheAliasReference) {
  // With the reference on, this bundle would show the missing-script alert.
  const std::string gone = Dir() + "/gone.sh";
  struct Setting {
    std::optional<std::string> reference_type;
    std::string extra_top_level;
  };
  for (const Setting& setting : {Setting{std::nullopt, ""}, Setting{"Ref", ""}, Setting{"ref ", ""}, Setting{"", ""},
                                 Setting{std::nullopt, "<key>ServiceSkeletonReferenceType</key><integer>1</integer>"}}) {
    SCOPED_TRACE(setting.reference_type.value_or("<absent>") + setting.extra_top_level);
    WriteFile(gone, kNonEmptyScript);
    MakeBundle({.reference_type = setting.reference_type,
                .recorded_path = gone,
                .alias_target = gone,
                .extra_top_level = setting.extra_top_level});
    std::filesystem::remove(gone);
    EXPECT_EQ(Resolve(), BundleCopy());
    EXPECT_TRUE(alert_.shown_.empty());
    EXPECT_TRUE(notifications_.shown_.empty());
  }
}

TEST_F(ResolverTest, WithoutAnAliasReferenceFileTheBundleCopyRuns) {
  WriteFile(ScriptA(), kNonEmptyScript);
  MakeBundle({.recorded_path = ScriptA()});
  EXPECT_EQ(Resolve(), BundleCopy());
  EXPECT_TRUE(alert_.shown_.empty());
}

TEST_F(ResolverTest, TheRecordedPathIsComparedAsStored) {
  WriteFile(ScriptA(), kNonEmptyScript);
  ASSERT_EQ(symlink(ScriptA().c_str(), (Dir() + "/link.sh").c_str()), 0);
  struct Stored {
    std::string recorded_path;
    bool prompts;
  };
  // Only the same string skips the look at the files; any other way to name
  // the one file is a second copy, and the user is asked.
  for (const Stored& stored : {Stored{ScriptA(), false}, Stored{Dir() + "//a/script.sh", true},
                               Stored{Dir() + "/./a/script.sh", true}, Stored{Dir() + "/link.sh", true}}) {
    SCOPED_TRACE(stored.recorded_path);
    notifications_.shown_.clear();
    MakeBundle({.recorded_path = stored.recorded_path, .alias_target = ScriptA()});
    const auto url = Resolve();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), stored.recorded_path);
    EXPECT_EQ(notifications_.shown_.size(), stored.prompts ? 1u : 0u);
  }
}

TEST_F(ResolverTest, AMovedScriptIsFollowedWithoutAPrompt) {
  WriteFile(ScriptA(), kNonEmptyScript, 0755);
  MakeBundle({.recorded_path = ScriptA(), .alias_target = ScriptA()});
  MakeDirs(Dir() + "/b");
  std::filesystem::rename(ScriptA(), ScriptB());

  const auto url = Resolve();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), ScriptB());
  EXPECT_TRUE(notifications_.shown_.empty());
}

TEST_F(ResolverTest, ADuplicatedScriptAsksWithTheRecordedCopyAsScriptA) {
  MakeDuplicatedScript();
  const auto url = Resolve();
  ASSERT_EQ(notifications_.shown_.size(), 1u);
  const plist::Dictionary& shown = notifications_.shown_[0].dictionary;
  EXPECT_EQ(std::get<std::string>(shown.at(kCFUserNotificationAlertMessageKey)),
            "Since you've moved or duplicated the script since creating the service, the service cannot be sure "
            "which script to use.\n\nScript A is located at:\n" +
                ScriptA() + "\nScript B is located at:\n" + ScriptB());
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), ScriptA());
}

TEST_F(ResolverTest, AfterPickingScriptBTheSameProcessAsksAgainAndTheNextDoesNot) {
  MakeDuplicatedScript();
  notifications_.responses_ = {kPickScriptB};

  auto url = Resolve();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), ScriptB());
  EXPECT_EQ(AliasReferenceTarget(), ScriptB());

  // This process still holds the old recorded path, and the alias reference
  // now leads to B: two full copies again.
  url = Resolve();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), ScriptB());
  EXPECT_EQ(notifications_.shown_.size(), 2u);

  // The next process reads the recorded path B, which the alias matches.
  Restart();
  url = Resolve();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), ScriptB());
  EXPECT_EQ(notifications_.shown_.size(), 2u);
}

TEST_F(ResolverTest, TheMissingScriptAlertShowsLookedUpTextsWithTheServiceTitle) {
  WriteFile(ResourcesPath() + "/en.lproj/Localizable.strings",
            "/* the alert */\n"
            "\"The script on which the service %@ is based on no longer exists.\" = \"Das Skript von %@ fehlt.\";\n"
            "\"Please recreate this service from the original script.\" = \"vantrel update \\\"%@\\\" --script DATEI\";\n"
            "\"OK\" = \"Gut\";\n");
  const std::string gone = Dir() + "/gone.sh";
  WriteFile(gone, kNonEmptyScript);
  MakeBundle({.recorded_path = gone, .alias_target = gone});
  std::filesystem::remove(gone);

  EXPECT_EQ(Resolve(), std::nullopt);
  ASSERT_EQ(alert_.shown_.size(), 1u);
  EXPECT_EQ(alert_.shown_[0].title, kServiceTitle);
  EXPECT_EQ(alert_.shown_[0].message_text, std::string("Das Skript von ") + kServiceTitle + " fehlt.");
  // The informative text names the command that gives the service its script again.
  EXPECT_EQ(alert_.shown_[0].informative_text, std::string("vantrel update \"") + kServiceTitle + "\" --script DATEI");
  EXPECT_EQ(alert_.shown_[0].default_button, "Gut");

  // Shown again at every request that ends this way.
  EXPECT_EQ(Resolve(), std::nullopt);
  EXPECT_EQ(alert_.shown_.size(), 2u);
}

}  // namespace
}  // namespace vantrel::test

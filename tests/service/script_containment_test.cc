// Which script a bundle may run, and what a run may do to the file's mode,
// with the runner built from its parts alone: nothing outside the bundle is
// changed, and no link leads a bundle's own script out of it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "locate/choice_prompt.h"
#include "locate/script_resolver.h"
#include "platform/alias.h"
#include "platform/bundle.h"
#include "platform/file_manager.h"
#include "platform/file_url.h"
#include "platform/platform_exception.h"
#include "service/script_runner.h"
#include "support/no_dialogs.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

constexpr char kScript[] = "#!/bin/sh\necho ran\n";

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A runner over the bundle at `bundle_path`, as the service builds it.
class Runner {
 public:
  explicit Runner(const std::string& bundle_path)
      : bundle_(bundle_path), prompt_(bundle_, notifications_, selected_), resolver_(bundle_, alert_, prompt_),
        runner_(resolver_) {}
  std::optional<std::string> Run(const std::string& script_name) {
    RequestContext request(std::nullopt, {}, RequestContext::Reports::kAnswerOnly, SIZE_MAX);
    const std::optional<Payload> answer = runner_.callThroughToScript(script_name, Payload(), true, request);
    if (!answer) return std::nullopt;
    return std::string(answer->Bytes().value_or(""));
  }

 private:
  const Bundle bundle_;
  test::NoAlert alert_;
  test::NoNotifications notifications_;
  std::optional<FileURL> selected_;
  ChoicePrompt prompt_;
  ScriptResolver resolver_;
  ScriptRunner runner_;
};

TEST(ScriptContainment, OnlyTheBundlesOwnCopyRunsAndOnlyItIsMadeExecutable) {
  const test::TempDir dir;
  const std::string bundle_path = dir / "Test.service";
  const std::string resources = bundle_path + "/Contents/Resources";
  test::WriteFile(bundle_path + "/Contents/Info.plist", test::InfoPlistXml({}));
  test::WriteFile(resources + "/a/b", kScript, 0600);
  test::WriteFile(resources + "/plain.sh", kScript, 0644);
  test::WriteFile(resources + "/folded.sh", kScript, 0644);
  test::WriteFile(resources + "/inner.sh", kScript, 0644);
  test::WriteFile(bundle_path + "/Contents/x", kScript, 0600);
  const std::string outside = dir / "outside.sh";
  test::WriteFile(outside, kScript, 0600);
  ASSERT_EQ(symlink(outside.c_str(), (resources + "/link").c_str()), 0);
  ASSERT_EQ(symlink("inner.sh", (resources + "/inner link").c_str()), 0);
  test::WriteFile(resources + "/theirs.sh", kScript, 0644);
  const bool chowned = geteuid() == 0 && chown((resources + "/theirs.sh").c_str(), 65534, 65534) == 0;

  Runner runner(bundle_path);
  const struct {
    std::string name;
    std::string file;  // whose mode the run may change
    bool runs;
    mode_t mode_after;
  } cases[] = {
      {"a/b", resources + "/a/b", true, 0700},
      {"plain.sh", resources + "/plain.sh", true, 0755},
      {"..", bundle_path + "/Contents/x", false, 0600},
      {"../x", bundle_path + "/Contents/x", false, 0600},
      {"a/../../x", bundle_path + "/Contents/x", false, 0600},
      {outside, outside, false, 0600},
      // Inside, but reached by "..": run through its "#!" line, mode kept.
      {"../Resources/./a/../folded.sh", resources + "/folded.sh", true, 0644},
      // A link out of the bundle is refused, and its target left alone.
      {"link", outside, false, 0600},
      // A link that stays inside runs its target, which keeps its mode.
      {"inner link", resources + "/inner.sh", true, 0644},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runner.Run(c.name), c.runs ? std::optional<std::string>("ran\n") : std::nullopt) << c.name;
    EXPECT_EQ(ModeOf(c.file), c.mode_after) << c.name;
  }
  if (chowned) {
    EXPECT_EQ(runner.Run("theirs.sh"), "ran\n");
    EXPECT_EQ(ModeOf(resources + "/theirs.sh"), 0644u);
  }
}

TEST(ScriptContainment, AResourcesFolderThatLeadsOutOfTheBundleRunsNothing) {
  const test::TempDir dir;
  const std::string bundle_path = dir / "Test.service";
  test::WriteFile(bundle_path + "/Contents/Info.plist", test::InfoPlistXml({}));
  test::WriteFile(dir / "elsewhere/script.sh", kScript, 0600);
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (bundle_path + "/Contents/Resources").c_str()), 0);
  Runner runner(bundle_path);
  EXPECT_EQ(runner.Run("script.sh"), std::nullopt);
  EXPECT_EQ(ModeOf(dir / "elsewhere/script.sh"), 0600u);
}

// A script the bundle refers to is the user's own file: run as it is, or
// through its "#!" line, and never made executable.
TEST(ScriptContainment, AReferencedScriptRunsAsItIsAndKeepsItsMode) {
  const test::TempDir dir;
  const std::string script = StringByResolvingSymlinksInPath(dir.path()) + "/scripts/mine.sh";
  test::WriteFile(script, kScript, 0640);
  ASSERT_EQ(chmod(script.c_str(), 0640), 0);
  const std::string bundle_path = dir / "Test.service";
  test::WriteFile(bundle_path + "/Contents/Info.plist",
                  test::InfoPlistXml({.port_name = "mine.sh", .reference_type = "ref", .original_script_path = script}));
  const std::optional<AliasObject> alias = MakeAlias(FileURL::fileURLWithPath(script));
  ASSERT_TRUE(alias);
  test::MakeDirs(bundle_path + "/Contents/Resources");
  ASSERT_TRUE(SaveAlias(*alias, bundle_path + "/Contents/Resources/Alias Reference").ok());
  Runner runner(bundle_path);
  EXPECT_EQ(runner.Run("mine.sh"), "ran\n");
  EXPECT_EQ(ModeOf(script), 0640u);
}

TEST(ScriptContainment, AFolderTheResolverPicksKeepsItsMode) {
  const test::TempDir dir;
  const std::string bundle_path = dir / "Test.service";
  test::WriteFile(bundle_path + "/Contents/Info.plist", test::InfoPlistXml({}));
  const std::string folder = bundle_path + "/Contents/Resources/private";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  Runner runner(bundle_path);
  EXPECT_THROW(runner.Run("private"), PlatformException);
  EXPECT_EQ(ModeOf(folder), 0700u);
}

}  // namespace
}  // namespace vantrel

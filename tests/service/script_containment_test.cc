// Which script names a bundle may run, and what the run does to the file's
// mode, with the runner built from its parts alone.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "locate/choice_prompt.h"
#include "locate/script_resolver.h"
#include "platform/bundle.h"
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

TEST(ScriptContainment, NamesThatLeaveResourcesRunNothing) {
  const test::TempDir dir;
  const std::string bundle_path = dir / "Test.service";
  const std::string resources = bundle_path + "/Contents/Resources";
  test::WriteFile(bundle_path + "/Contents/Info.plist", test::InfoPlistXml({}));
  test::WriteFile(resources + "/a/b", kScript, 0600);
  test::WriteFile(resources + "/plain.sh", kScript, 0644);
  test::WriteFile(bundle_path + "/Contents/x", kScript, 0600);
  const std::string outside = dir / "outside.sh";
  test::WriteFile(outside, kScript, 0600);
  const std::string linked = dir / "linked.sh";
  test::WriteFile(linked, kScript, 0600);
  ASSERT_EQ(symlink(linked.c_str(), (resources + "/link").c_str()), 0);

  const Bundle bundle(bundle_path);
  test::NoAlert alert;
  test::NoNotifications notifications;
  std::optional<FileURL> selected;
  ChoicePrompt prompt(bundle, notifications, selected);
  ScriptResolver resolver(bundle, alert, prompt);
  ScriptRunner runner(resolver);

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
      {"../Resources/./a/../plain.sh", resources + "/plain.sh", true, 0755},
      {outside, outside, false, 0600},
      // A link the bundle itself holds names the file it points to.
      {"link", linked, true, 0700},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> output = runner.callThroughToScript(c.name, std::string(), true);
    EXPECT_EQ(output, c.runs ? std::optional<std::string>("ran\n") : std::nullopt) << c.name;
    EXPECT_EQ(ModeOf(c.file), c.mode_after) << c.name;
  }
}

TEST(ScriptContainment, AFolderTheResolverPicksKeepsItsMode) {
  const test::TempDir dir;
  const std::string bundle_path = dir / "Test.service";
  test::WriteFile(bundle_path + "/Contents/Info.plist", test::InfoPlistXml({}));
  const std::string folder = bundle_path + "/Contents/Resources/private";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);

  const Bundle bundle(bundle_path);
  test::NoAlert alert;
  test::NoNotifications notifications;
  std::optional<FileURL> selected;
  ChoicePrompt prompt(bundle, notifications, selected);
  ScriptResolver resolver(bundle, alert, prompt);
  ScriptRunner runner(resolver);
  EXPECT_THROW(runner.callThroughToScript("private", std::string(), true), PlatformException);
  EXPECT_EQ(ModeOf(folder), 0700u);
}

}  // namespace
}  // namespace vantrel

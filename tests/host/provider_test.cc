// The provider's configuration reads, in process, on bundles in temp folders.
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/service_skeleton_magic.h"
#include "platform/file_manager.h"
#include "support/no_dialogs.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

class Provider : public testing::Test {
 protected:
  ServiceSkeletonMagic Make(const std::string& bundle_path) {
    bundles_.push_back(std::make_unique<Bundle>(bundle_path));
    return ServiceSkeletonMagic(*bundles_.back(), alert_, notifications_);
  }
  test::TempDir dir_;
  test::NoAlert alert_;  // bundles without an alias reference never show a dialog
  test::NoNotifications notifications_;
  std::vector<std::unique_ptr<Bundle>> bundles_;
};

TEST_F(Provider, ServiceInfoIsTheFirstEntryOrNothing) {
  test::WriteFile(dir_ / "two/Contents/Info.plist",
                  "<plist version=\"1.0\"><dict><key>NSServices</key><array>"
                  "<dict><key>NSPortName</key><string>first.sh</string></dict>"
                  "<dict><key>NSPortName</key><string>second.sh</string></dict>"
                  "</array></dict></plist>");
  auto two = Make(dir_ / "two");
  const auto entry = two.serviceInfo();
  ASSERT_TRUE(entry);
  EXPECT_EQ(*plist::ObjectForKey(*entry, "NSPortName")->string(), "first.sh");

  test::WriteFile(dir_ / "none/Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>");
  EXPECT_EQ(Make(dir_ / "none").serviceInfo(), std::nullopt);
  test::WriteFile(dir_ / "empty/Contents/Info.plist",
                  "<plist version=\"1.0\"><dict><key>NSServices</key><array/></dict></plist>");
  EXPECT_EQ(Make(dir_ / "empty").serviceInfo(), std::nullopt);
  test::WriteFile(dir_ / "odd/Contents/Info.plist",
                  "<plist version=\"1.0\"><dict><key>NSServices</key><array><string>x</string></array></dict></plist>");
  EXPECT_EQ(Make(dir_ / "odd").serviceInfo(), std::nullopt);
}

TEST_F(Provider, ResourceScriptURLFollowsTheLinkAsItIsAtEachCall) {
  test::WriteFile(dir_ / "b/Contents/Info.plist", test::InfoPlistXml({}));
  const std::string resources = dir_ / "b/Contents/Resources";
  test::WriteFile(resources + "/one/script.sh", "1");
  test::WriteFile(resources + "/two/script.sh", "2");
  test::WriteFile(dir_ / "outside/script.sh", "3");
  const std::string link = resources + "/script.sh";
  const std::string root = StringByResolvingSymlinksInPath(dir_.path());
  auto provider = Make(dir_ / "b");

  ASSERT_EQ(symlink("one/script.sh", link.c_str()), 0);
  EXPECT_EQ(provider.ResourceScriptURL("script.sh").path(), root + "/b/Contents/Resources/one/script.sh");
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink("two/script.sh", link.c_str()), 0);
  EXPECT_EQ(provider.ResourceScriptURL("script.sh").path(), root + "/b/Contents/Resources/two/script.sh");
  EXPECT_EQ(provider.urlToScript()->path(), root + "/b/Contents/Resources/two/script.sh");
  // Where it leads out of the bundle, there is no script to run.
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "outside/script.sh").c_str(), link.c_str()), 0);
  EXPECT_EQ(provider.ResourceScriptURL("script.sh").path(), root + "/outside/script.sh");
  EXPECT_EQ(provider.urlToScript(), std::nullopt);
}

}  // namespace
}  // namespace vantrel

// The service executable run as a process inside real bundles: print mode and
// the recognition of the two switches.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file_manager.h"
#include "platform/file_url.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using test::InfoPlistOptions;
using test::InfoPlistXml;

class PrintMode : public testing::Test {
 protected:
  // A bundle in a temp folder; `folder` may hold blanks and non-ASCII letters.
  std::string MakeBundle(const std::string& info_plist, const std::string& folder = "bundles") {
    const std::string bundle = test::MakeServiceBundle(dir_ / folder, "Sample", info_plist);
    resources_ = StringByResolvingSymlinksInPath(bundle) + "/Contents/Resources";
    return bundle;
  }

  // Runs the bundle's executable with no session bus and a private home, so
  // that service mode cannot reach anything outside the test.
  test::ProcessResult Run(const std::string& bundle, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), test::BundleExecutable(bundle));
    test::RunOptions options;
    options.set_environment = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus")},
                               {"HOME", dir_.path()},
                               {"XDG_DATA_HOME", dir_ / "data"}};
    options.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    return test::RunProcess(arguments, options);
  }

  test::TempDir dir_;
  std::string resources_;
};

// The line print mode writes for a script at `path`.
std::string Line(const std::string& path) { return FileURL::fileURLWithPath(path).absoluteString() + "\n"; }

constexpr char kPrint[] = "-VANTREL_PRINT_SCRIPT_URL_AND_QUIT";
constexpr char kRegister[] = "-VANTREL_REGISTER_SERVICE";

TEST_F(PrintMode, PrintsTheResourceScriptURLFromXmlAndBinaryPropertyLists) {
  const std::string xml = InfoPlistXml({});
  const std::string xml_bundle = MakeBundle(xml, "xml");
  const test::ProcessResult from_xml = Run(xml_bundle, {kPrint});
  EXPECT_EQ(from_xml.exit_status, 0);
  EXPECT_EQ(from_xml.out, Line(resources_ + "/script.sh"));
  EXPECT_EQ(from_xml.err, "");  // print mode logs nothing

  test::WriteFile(dir_ / "in.plist", xml);
  const auto converted = test::RunProcess(
      {"/usr/bin/env", "python3", "-c",
       "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
       "plistlib.dump(d, open(sys.argv[2],'wb'), fmt=plistlib.FMT_BINARY)",
       dir_ / "in.plist", dir_ / "out.plist"});
  ASSERT_EQ(converted.exit_status, 0) << converted.err;
  const std::string binary_bundle = MakeBundle(test::ReadFile(dir_ / "out.plist"), "binary");
  const test::ProcessResult from_binary = Run(binary_bundle, {kPrint});
  EXPECT_EQ(from_binary.out, Line(resources_ + "/script.sh"));
}

TEST_F(PrintMode, SwitchesCountOnlyAsWholeExactArguments) {
  const std::string bundle = MakeBundle(InfoPlistXml({}));
  const std::string printed = Line(resources_ + "/script.sh");
  const struct {
    std::vector<std::string> arguments;
    bool print_mode;
  } cases[] = {
      {{kPrint}, true},
      {{"-foo", kPrint, "bar"}, true},
      {{kRegister, kPrint}, true},
      {{kPrint, kRegister}, true},
      {{"-vantrel_print_script_url_and_quit"}, false},
      {{std::string(kPrint) + "=YES"}, false},
      {{std::string(kPrint) + " "}, false},
      {{"--VANTREL_PRINT_SCRIPT_URL_AND_QUIT"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    const test::ProcessResult result = Run(bundle, c.arguments);
    const std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exit_status, 0) << shown;
    if (c.print_mode) {
      EXPECT_EQ(result.out, printed) << shown;
      EXPECT_EQ(result.err, "") << shown;  // no name set, nothing registered, nothing logged
    } else {
      // Service mode: no bus to serve, so the loop ends at once.
      EXPECT_EQ(result.out, "") << shown;
      const auto log = test::LogMessages(result.err);
      ASSERT_FALSE(log.empty()) << shown << result.err;
      EXPECT_EQ(log.front(), "Starting service: TestService (script.sh)") << shown;
      EXPECT_EQ(log.back(), "Exiting service TestService...") << shown;
    }
  }
}

TEST_F(PrintMode, PrintedURLByConfiguration) {
  const struct {
    const char* name;
    InfoPlistOptions options;
    std::string expected_script;  // relative to the resource folder; "" for an empty line
  } cases[] = {
      {"no reference type", {}, "/script.sh"},
      {"Ref", {.reference_type = "Ref"}, "/script.sh"},
      {"ref with a blank", {.reference_type = "ref "}, "/script.sh"},
      {"ref without alias file", {.reference_type = "ref"}, "/script.sh"},
      {"dot-dot in the name", {.port_name = "../Resources/./x/../script.sh"}, "/script.sh"},
      {"no port name", {.port_name = std::nullopt}, ""},
      {"blank in the name", {.port_name = "my script.sh"}, "/my script.sh"},
  };
  for (const auto& c : cases) {
    const std::string bundle = MakeBundle(InfoPlistXml(c.options), c.name);
    const test::ProcessResult result = Run(bundle, {kPrint});
    const std::string expected = c.expected_script.empty() ? "\n" : Line(resources_ + c.expected_script);
    EXPECT_EQ(result.out, expected) << c.name;
    EXPECT_EQ(result.exit_status, 0) << c.name;
  }
}

TEST_F(PrintMode, ReferenceTypeOfAnotherTypeAndSecondEntryAreIgnored) {
  InfoPlistOptions options;
  options.extra_top_level =
      "<key>ServiceSkeletonReferenceType</key><integer>1</integer>\n";
  std::string xml = InfoPlistXml(options);
  // A second service entry, naming another script, is never read.
  const std::string second =
      "    <dict><key>NSPortName</key><string>other.sh</string>"
      "<key>NSMenuItem</key><dict><key>default</key><string>Other</string></dict></dict>\n";
  xml.insert(xml.find("  </array>"), second);
  const std::string bundle = MakeBundle(xml);
  EXPECT_EQ(Run(bundle, {kPrint}).out, Line(resources_ + "/script.sh"));
}

TEST_F(PrintMode, NoServicesOrNoInfoPlistGiveAnEmptyLine) {
  const std::string no_services =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>ServiceSkeletonPortName</key><string>script.sh</string></dict></plist>\n";
  EXPECT_EQ(Run(MakeBundle(no_services, "no-services"), {kPrint}).out, "\n");
  const std::string bundle = MakeBundle(InfoPlistXml({}), "no-info");
  ASSERT_EQ(unlink((bundle + "/Contents/Info.plist").c_str()), 0);
  const test::ProcessResult result = Run(bundle, {kPrint});
  EXPECT_EQ(result.out, "\n");
  EXPECT_EQ(result.exit_status, 0);
}

TEST_F(PrintMode, ResourceCopyThatIsALinkNamesItsTargetInsideTheBundleOnly) {
  const std::string bundle = MakeBundle(InfoPlistXml({}), "caf\xC3\xA9 100%");
  const std::string link = bundle + "/Contents/Resources/script.sh";
  test::WriteFile(bundle + "/Contents/Resources/real script.sh", "#!/bin/sh\n");
  ASSERT_EQ(symlink("real script.sh", link.c_str()), 0);
  EXPECT_EQ(Run(bundle, {kPrint}).out, Line(resources_ + "/real script.sh"));
  // Relinked, the next run follows the new target.
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(".", link.c_str()), 0);
  EXPECT_EQ(Run(bundle, {kPrint}).out, Line(resources_));  // a folder's URL ends in "/"

  // A link out of the bundle names nothing: bundles travel.
  test::WriteFile(dir_ / "outside/real script.sh", "#!/bin/sh\n");
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "outside/real script.sh").c_str(), link.c_str()), 0);
  const test::ProcessResult outside = Run(bundle, {kPrint});
  EXPECT_EQ(outside.out, "\n");
  EXPECT_EQ(test::LogMessages(outside.err),
            std::vector<std::string>{"Refusing to run the script script.sh: it is reached through a link that leads "
                                     "out of the bundle's Resources folder"});
}

TEST_F(PrintMode, URLEncodesBlanksNonAsciiAndPercent) {
  const std::string bundle = MakeBundle(InfoPlistXml({.port_name = "caf\xC3\xA9 100%.sh"}), "a b");
  const std::string resolved_dir = StringByResolvingSymlinksInPath(dir_.path());
  EXPECT_EQ(Run(bundle, {kPrint}).out,
            "file://" + resolved_dir + "/a%20b/Sample.service/Contents/Resources/caf%C3%A9%20100%25.sh\n");
}

}  // namespace
}  // namespace vantrel

#include "platform/bundle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr const char* kReportMainBundle = "VANTREL_CONFIG_TESTS_REPORT_MAIN_BUNDLE";

// A copy of this program placed in a bundle layout reports the main bundle it
// finds (path, then the Info.plist's CFBundleIdentifier) and ends there.
const bool kReportsMainBundle = [] {
  if (std::getenv(kReportMainBundle) == nullptr) return false;
  const Bundle& bundle = Bundle::mainBundle();
  const plist::Value* identifier = plist::ObjectForKey(bundle.infoDictionary(), "CFBundleIdentifier");
  const std::string report = bundle.bundlePath() + "\n" +
                             (identifier != nullptr && identifier->string() ? *identifier->string() : "(none)") + "\n";
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  std::_Exit(0);
}();

std::string PlistWithIdentifier(const std::string& identifier) {
  return "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + identifier +
         "</string></dict></plist>";
}

TEST(BundleTest, MainBundleIsFoundFromTheExecutablesPlace) {
  const struct {
    const char* executable;  // inside the temp folder
    const char* bundle;
  } cases[] = {
      {"Upper.service/Contents/MacOS/Upper", "Upper.service"},
      {"Tool.app/Contents/MacOS/tool", "Tool.app"},
      {"plain/bin/tool", "plain/bin"},
      {"Contents/tool", "Contents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable);
    TempDir dir;
    const std::string executable = dir / c.executable;
    test::MakeDirs(fs::path(executable).parent_path());
    fs::copy_file("/proc/self/exe", executable);
    test::WriteFile(dir / c.bundle + "/Contents/Info.plist", PlistWithIdentifier("org.example.found"));
    // A symbolic link to the copy still finds the bundle the file lies in.
    const std::string link = dir / "link";
    fs::create_symlink(executable, link);
    test::RunOptions options;
    options.set_environment[kReportMainBundle] = "1";
    const test::ProcessResult result = test::RunProcess({link}, options);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, dir / c.bundle + "\norg.example.found\n");
  }
}

TEST(BundleTest, InfoDictionaryIsReadOnceAtConstruction) {
  TempDir dir;
  const std::string info_path = dir / "S.service/Contents/Info.plist";
  test::WriteFile(info_path, PlistWithIdentifier("first"));
  const Bundle bundle(dir / "S.service");
  test::WriteFile(info_path, PlistWithIdentifier("second"));
  EXPECT_EQ(bundle.infoDictionary(), plist::Dictionary({{"CFBundleIdentifier", "first"}}));
  EXPECT_EQ(Bundle(dir / "S.service").infoDictionary(), plist::Dictionary({{"CFBundleIdentifier", "second"}}));
  EXPECT_EQ(bundle.bundlePath(), dir / "S.service");
  EXPECT_EQ(bundle.resourcePath(), dir / "S.service/Contents/Resources");
}

TEST(BundleTest, InfoDictionaryIsEmptyWithoutAUsableInfoPlist) {
  const std::string binary = test::RunProcess({"/usr/bin/env", "python3", "-c",
                                               "import plistlib, sys; sys.stdout.buffer.write(plistlib.dumps("
                                               "{'NSServices': [{'NSPortName': 'x'}]}, fmt=plistlib.FMT_BINARY))"})
                                 .out;
  const struct {
    const char* name;
    std::optional<std::string> info_plist;
    plist::Dictionary expected;
  } cases[] = {
      {"missing", std::nullopt, {}},
      {"not a property list", "garbage", {}},
      {"root is an array", "<plist><array><string>x</string></array></plist>", {}},
      {"binary", binary, {{"NSServices", plist::Array{plist::Dictionary{{"NSPortName", "x"}}}}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::MakeDirs(dir / "B.service/Contents");
    if (c.info_plist) test::WriteFile(dir / "B.service/Contents/Info.plist", *c.info_plist);
    EXPECT_EQ(Bundle(dir / "B.service").infoDictionary(), c.expected) << c.name;
  }
}

// Environment variables by name; nullopt for unset.
using Variables = std::map<std::string, std::optional<std::string>>;

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const Variables& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
      Set(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }

 private:
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  Variables saved_;
};

TEST(BundleTest, LocalizedStringFollowsTheUsersLanguages) {
  const std::nullopt_t unset = std::nullopt;
  const struct {
    const char* name;
    Variables environment;
    std::vector<std::string> tables;  // .lproj folders, each translating "Cancel" as "<folder>:Cancel"
    std::optional<std::string> development_region;
    std::string expected;
  } cases[] = {
      {"LANGUAGE in its order", {{"LANGUAGE", "fr:de"}, {"LANG", "de_DE.UTF-8"}}, {"de", "fr", "en"}, {}, "fr:Cancel"},
      {"LANGUAGE skips a missing table", {{"LANGUAGE", "it:de"}}, {"de", "en"}, {}, "de:Cancel"},
      {"region falls back to language", {{"LANG", "de_DE.UTF-8"}}, {"de", "en"}, {}, "de:Cancel"},
      {"region first", {{"LANG", "de_DE.UTF-8"}}, {"de", "de_DE", "en"}, {}, "de_DE:Cancel"},
      {"hyphenated region", {{"LANG", "pt_BR.UTF-8"}}, {"pt-BR", "en"}, {}, "pt-BR:Cancel"},
      {"LC_ALL before LANG", {{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"de", "fr"}, {}, "fr:Cancel"},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "fr_CA"}, {"LANG", "de"}}, {"de", "fr"}, {}, "fr:Cancel"},
      {"C names no language", {{"LANG", "C.UTF-8"}}, {"C", "de", "en"}, {}, "en:Cancel"},
      {"development region", {{"LANG", "POSIX"}}, {"fr", "en"}, "fr", "fr:Cancel"},
      {"English folder", {{"LANG", "it_IT"}}, {"English", "Base"}, {}, "English:Cancel"},
      {"Base last", {{"LANG", "it_IT"}}, {"Base"}, {}, "Base:Cancel"},
      {"no table", {{"LANG", "de_DE"}}, {}, {}, "Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Variables environment{
        {"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", unset}};
    for (const auto& [name, value] : c.environment) environment[name] = value;
    const ScopedEnvironment scoped(environment);
    TempDir dir;
    const std::string bundle_path = dir / "L.service";
    std::string info = "<plist><dict>";
    if (c.development_region) info += "<key>CFBundleDevelopmentRegion</key><string>" + *c.development_region + "</string>";
    test::WriteFile(bundle_path + "/Contents/Info.plist", info + "</dict></plist>");
    for (const std::string& folder : c.tables) {
      test::WriteFile(bundle_path + "/Contents/Resources/" + folder + ".lproj/Localizable.strings",
                      "\"Cancel\" = \"" + folder + ":Cancel\";\n");
    }
    EXPECT_EQ(Bundle(bundle_path).localizedString("Cancel"), c.expected);
  }
}

TEST(BundleTest, LocalizedStringReadsUtf16TablesAndFallsBackToTheKey) {
  const ScopedEnvironment scoped(Variables{{"LANGUAGE", "de"}});
  TempDir dir;
  const std::string bundle_path = dir / "L.service";
  test::WriteFile(bundle_path + "/Contents/Info.plist", "<plist><dict/></plist>");
  // "Pick Script" = "Skript wählen"; in UTF-16 little-endian with its mark.
  const std::u16string text = u"\"Pick Script\" = \"Skript w\u00e4hlen\";";
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  test::WriteFile(bundle_path + "/Contents/Resources/de.lproj/Localizable.strings", bytes);
  const Bundle bundle(bundle_path);
  EXPECT_EQ(bundle.localizedString("Pick Script"), "Skript w\xC3\xA4hlen");
  EXPECT_EQ(bundle.localizedString("Cancel"), "Cancel");
}

}  // namespace
}  // namespace vantrel

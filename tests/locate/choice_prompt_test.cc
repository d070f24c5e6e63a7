// The choice prompt: what the notification is given, how its answer is read,
// and the two records a choice leaves in the bundle.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "locate_fixture.h"
#include "platform/file_manager.h"

namespace vantrel::test {
namespace {

// Keys of every kind, which a rewrite must keep as they are.
constexpr char kOtherKeys[] =
    "<key>AnInteger</key><integer>-7</integer>\n"
    "<key>AReal</key><real>2.5</real>\n"
    "<key>ADate</key><date>2021-03-04T05:06:07Z</date>\n"
    "<key>SomeData</key><data>AAEC/w==</data>\n"
    "<key>AFlag</key><false/>\n"
    "<key>Nested</key><dict><key>list</key><array><string>x &amp; y</string><integer>1</integer></array></dict>\n";

// Every byte of the files a choice may rewrite; nullopt for a missing one.
using Snapshot = std::map<std::string, std::optional<std::string>>;

class ChoicePromptTest : public LocateTest {
 protected:
  void SetUp() override {
    WriteFile(Old(), kNonEmptyScript);
    WriteFile(ScriptA(), kNonEmptyScript);
    WriteFile(ScriptB(), kNonEmptyScript);
    MakeBundle({.recorded_path = Old(), .alias_target = Old(), .extra_top_level = kOtherKeys});
    WriteFile(temp_ / "Info.plist.before", test::ReadFile(InfoPlistPath()));
  }

  std::string Old() const { return Dir() + "/old/script.sh"; }
  std::string ScriptA() const { return Dir() + "/a/first.sh"; }
  std::string ScriptB() const { return Dir() + "/b/second.sh"; }

  // Runs the prompt; the log lines it wrote come back in `log`.
  std::optional<FileURL> Ask(const std::string& one, const std::string& two) {
    testing::internal::CaptureStderr();
    auto url = prompt_->askUserToPickScriptOne(FileURL::fileURLWithPath(one), FileURL::fileURLWithPath(two));
    log_ = LogMessages(testing::internal::GetCapturedStderr());
    return url;
  }

  Snapshot Files() const {
    Snapshot files;
    for (const std::string& path : {InfoPlistPath(), AliasReferencePath(), ResourcesPath() + "/._Alias Reference"}) {
      std::ifstream in(path, std::ios::binary);
      files[path] = in ? std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in), {})) : std::nullopt;
    }
    return files;
  }

  void ExpectRecorded(const std::string& chosen) {
    EXPECT_EQ(AliasReferenceTarget(), chosen);
    EXPECT_EQ(RecordedPathByPlistlib(InfoPlistPath()), chosen);
    EXPECT_TRUE(SameButRecordedPathByPlistlib(temp_ / "Info.plist.before", InfoPlistPath()));
  }

  std::vector<std::string> log_;
};

TEST_F(ChoicePromptTest, PickScriptAsShownRecordsScriptA) {
  const auto url = Ask(ScriptA(), ScriptB());

  ASSERT_EQ(notifications_.shown_.size(), 1u);
  const auto& shown = notifications_.shown_[0];
  EXPECT_EQ(shown.flags, 320u);
  EXPECT_EQ(shown.timeout, 600.0);
  EXPECT_EQ(shown.waits, std::vector<CFTimeInterval>{600.0});
  const plist::Dictionary expected = {
      {kCFUserNotificationAlertHeaderKey,
       std::string("The service \"") + kServiceTitle + "\" can't determine which script to use. Please select one."},
      {kCFUserNotificationAlertMessageKey,
       "Since you've moved or duplicated the script since creating the service, the service cannot be sure which "
       "script to use.\n\nScript A is located at:\n" +
           ScriptA() + "\nScript B is located at:\n" + ScriptB()},
      {kCFUserNotificationCheckBoxTitlesKey, plist::Array{"first.sh", "second.sh"}},
      {kCFUserNotificationDefaultButtonTitleKey, "Pick Script"},
      {kCFUserNotificationAlternateButtonTitleKey, "Cancel"},
  };
  EXPECT_EQ(shown.dictionary, expected);
  // "0" comes before the notification is shown.
  EXPECT_EQ(log_, (std::vector<std::string>{"0", "<notification shown>"}));

  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), ScriptA());
  ExpectRecorded(ScriptA());
}

TEST_F(ChoicePromptTest, PickScriptWithTheSecondRowRecordsScriptB) {
  // Whatever else the word holds, a clear bit 8 means the second row.
  for (const CFOptionFlags response : {kCFUserNotificationDefaultResponse, kPickScriptB}) {
    SCOPED_TRACE(response);
    notifications_.responses_ = {response};
    const auto url = Ask(ScriptA(), ScriptB());
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), ScriptB());
    ExpectRecorded(ScriptB());
    EXPECT_EQ(log_, (std::vector<std::string>{"0", "<notification shown>"}));
  }
}

TEST_F(ChoicePromptTest, NoChoiceRecordsNothing) {
  struct Answer {
    const char* what;
    std::optional<CFOptionFlags> response;
    bool can_create = true;
  };
  for (const Answer& answer : {
           Answer{"Cancel", kCFUserNotificationAlternateResponse},
           Answer{"Cancel with Script A selected", kCFUserNotificationAlternateResponse | CFUserNotificationCheckBoxChecked(0)},
           Answer{"other button", kCFUserNotificationOtherResponse},
           Answer{"dismissed or timed out", kCFUserNotificationCancelResponse},
           Answer{"no response word", std::nullopt},
           Answer{"no notification", kPickScriptA, false},
       }) {
    SCOPED_TRACE(answer.what);
    notifications_.responses_ = {answer.response};
    notifications_.can_create_ = answer.can_create;
    const Snapshot before = Files();

    EXPECT_EQ(Ask(ScriptA(), ScriptB()), std::nullopt);
    EXPECT_EQ(log_, (std::vector<std::string>{"0", "<notification shown>", "cancel"}));
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(ChoicePromptTest, ScriptsOfOneNameAreToldApartByTheirPaths) {
  const std::string one = Dir() + "/x/script.sh";
  const std::string two = Dir() + "/y/script.sh";
  WriteFile(one, kNonEmptyScript);
  WriteFile(two, kNonEmptyScript);
  notifications_.responses_ = {kPickScriptB};

  const auto url = Ask(one, two);
  const plist::Dictionary& shown = notifications_.shown_.at(0).dictionary;
  EXPECT_EQ(shown.at(kCFUserNotificationCheckBoxTitlesKey), plist::Value(plist::Array{"script.sh", "script.sh"}));
  const std::string message = std::get<std::string>(shown.at(kCFUserNotificationAlertMessageKey));
  EXPECT_LT(message.find(one), message.find(two));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), two);
  ExpectRecorded(two);
}

TEST_F(ChoicePromptTest, TextsAreLookedUpInTheBundle) {
  WriteFile(ResourcesPath() + "/en.lproj/Localizable.strings",
            "\"The service \\\"%@\\\" can't determine which script to use. Please select one.\" = "
            "\"Welches Skript für \\\"%@\\\"?\";\n"
            "\"Since you've moved or duplicated the script since creating the service, the service cannot be sure "
            "which script to use.\\n\\nScript A is located at:\\n%@\\nScript B is located at:\\n%@\" = \"A: %@\\nB: %@\";\n"
            "\"Pick Script\" = \"Nehmen\";\n"
            "\"Cancel\" = \"Abbrechen\";\n");
  Restart();
  Ask(ScriptA(), ScriptB());
  const plist::Dictionary& shown = notifications_.shown_.at(0).dictionary;
  EXPECT_EQ(shown.at(kCFUserNotificationAlertHeaderKey), plist::Value(std::string("Welches Skript für \"") +
                                                                      kServiceTitle + "\"?"));
  EXPECT_EQ(shown.at(kCFUserNotificationAlertMessageKey), plist::Value("A: " + ScriptA() + "\nB: " + ScriptB()));
  EXPECT_EQ(shown.at(kCFUserNotificationDefaultButtonTitleKey), plist::Value("Nehmen"));
  EXPECT_EQ(shown.at(kCFUserNotificationAlternateButtonTitleKey), plist::Value("Abbrechen"));
}

TEST_F(ChoicePromptTest, AnInfoPlistThatIsNoDictionaryIsLeftAlone) {
  struct Broken {
    const char* what;
    std::optional<std::string> bytes;
  };
  for (const Broken& broken : {Broken{"not a property list", "{ this is not"},
                               Broken{"an array at the root", "<plist version=\"1.0\"><array/></plist>"},
                               Broken{"no file", std::nullopt}}) {
    SCOPED_TRACE(broken.what);
    std::filesystem::remove(InfoPlistPath());
    if (broken.bytes) WriteFile(InfoPlistPath(), *broken.bytes);
    SaveAliasReference(Old());

    const auto url = Ask(ScriptA(), ScriptB());
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), ScriptA());
    // The alias reference file is replaced all the same.
    EXPECT_EQ(AliasReferenceTarget(), ScriptA());
    EXPECT_EQ(Files()[InfoPlistPath()], broken.bytes);
  }
}

TEST_F(ChoicePromptTest, AChosenScriptThatVanishedLeavesTheAliasAndStillRecordsItsPath) {
  notifications_.while_shown_ = [this] { std::filesystem::remove(ScriptA()); };
  const auto url = Ask(ScriptA(), ScriptB());
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), ScriptA());
  EXPECT_EQ(AliasReferenceTarget(), Old());
  EXPECT_EQ(RecordedPathByPlistlib(InfoPlistPath()), ScriptA());
}

// Makes the bundle's folders and files unwritable for the test's length.
// root ignores file modes, so there the immutable attribute does it.
class ReadOnlyTree {
 public:
  explicit ReadOnlyTree(std::vector<std::string> paths) : paths_(std::move(paths)) {
    for (const auto& path : paths_) {
      if (geteuid() == 0) {
        ok_ = ok_ && RunProcess({"/usr/bin/env", "chattr", "+i", path}).exit_status == 0;
      } else {
        ok_ = ok_ && chmod(path.c_str(), std::filesystem::is_directory(path) ? 0555 : 0444) == 0;
      }
    }
  }
  ~ReadOnlyTree() {
    for (const auto& path : paths_) {
      if (geteuid() == 0) {
        RunProcess({"/usr/bin/env", "chattr", "-i", path});
      } else {
        chmod(path.c_str(), std::filesystem::is_directory(path) ? 0755 : 0644);
      }
    }
  }
  bool ok() const { return ok_; }

 private:
  std::vector<std::string> paths_;
  bool ok_ = true;
};

TEST_F(ChoicePromptTest, AReadOnlyBundleStillGivesTheChoice) {
  std::vector<std::string> paths = {BundlePath() + "/Contents", ResourcesPath()};
  for (const auto& [path, bytes] : Files()) {
    if (bytes) paths.push_back(path);
  }
  const Snapshot before = Files();
  ReadOnlyTree read_only(paths);
  if (!read_only.ok()) GTEST_SKIP() << "cannot make the bundle read-only here";

  const auto url = Ask(ScriptA(), ScriptB());
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), ScriptA());
  EXPECT_EQ(Files(), before);
}

}  // namespace
}  // namespace vantrel::test

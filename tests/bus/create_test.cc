// vantrel create: a bundle made from a script, registered, and served.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "formats/property_list.h"
#include "formats/strings_table.h"
#include "platform/property_list_file.h"
#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

class Create : public ServicesTest {
 protected:
  std::string script_ = dir_ / "scripts/upper case.sh";
};

TEST_F(Create, MakesARegisteredServiceThatAnswers) {
  WriteFile(script_, "#!/bin/sh\ntr a-z A-Z\n", 0755);
  const ProcessResult created = Vantrel({"create", script_, "--title", "Make Uppercase"});
  EXPECT_EQ(created.exit_status, 0) << created.err;
  const std::string bundle = bus_.ServiceFolder() + "/Make Uppercase.service";
  EXPECT_EQ(created.out, bundle + "\n");
  EXPECT_EQ(created.err, "");

  EXPECT_EQ(ReadFile(bundle + "/Contents/Resources/upper case.sh"), ReadFile(script_));
  EXPECT_EQ(access((bundle + "/Contents/MacOS/MakeUppercase").c_str(), X_OK), 0);
  EXPECT_NE(ReadFile(bus_.ActivationFolder() + "/org.vantrel.Service.upper_20case_2esh.service").find(bundle),
            std::string::npos);

  const ProcessResult performed = Vantrel({"perform", "Make Uppercase"}, "made by create");
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(performed.out, "MADE BY CREATE");

  // A second bundle of that name is refused, and the first is left alone.
  const ProcessResult again = Vantrel({"create", script_, "--title", "Make Uppercase", "--no-output"});
  EXPECT_EQ(again.exit_status, 2);
  EXPECT_NE(again.err.find("is installed already"), std::string::npos) << again.err;
  EXPECT_EQ(Vantrel({"perform", "Make Uppercase"}, "still").out, "STILL");
}

TEST_F(Create, WritesWhatTheOptionsAsk) {
  WriteFile(script_, "#!/bin/sh\ncat\n", 0755);
  const std::string into = dir_ / "elsewhere";
  const ProcessResult created = Vantrel({"create", "--no-input", "--reference", "--into", into, script_});
  EXPECT_EQ(created.exit_status, 0) << created.err;
  EXPECT_NE(created.err.find("is not a service folder"), std::string::npos) << created.err;

  const std::string bundle = into + "/upper case.service";  // the title defaults to the script's name
  const Result<plist::Value> info = plist::ReadFile(bundle + "/Contents/Info.plist");
  ASSERT_TRUE(info && info->dictionary());
  const plist::Dictionary& root = *info->dictionary();
  EXPECT_EQ(*plist::ObjectForKey(root, "ServiceSkeletonPortName")->string(), "upper case.sh");
  EXPECT_EQ(*plist::ObjectForKey(root, "ServiceSkeletonReferenceType")->string(), "ref");
  EXPECT_EQ(*plist::ObjectForKey(root, "ServiceSkeletonOriginalScriptPath")->string(), script_);
  const plist::Dictionary& entry = *(*plist::ObjectForKey(root, "NSServices")->array())[0].dictionary();
  EXPECT_EQ(plist::ObjectForKey(entry, "NSSendTypes"), nullptr);
  EXPECT_NE(plist::ObjectForKey(entry, "NSReturnTypes"), nullptr);
  EXPECT_EQ(*plist::ObjectForKey(entry, "NSUserData")->string(), "upper case.sh");
  EXPECT_EQ(access((bundle + "/Contents/Resources/Alias Reference").c_str(), F_OK), 0);
  EXPECT_EQ(access((bundle + "/Contents/Resources/._Alias Reference").c_str(), F_OK), 0);
}

TEST_F(Create, SaysSoWhenTheBusCannotBeToldOfTheService) {
  WriteFile(script_, "#!/bin/sh\ncat\n", 0755);
  // A folder where the activation file must go: the bus could never start it.
  const std::string blocked = bus_.ActivationFolder() + "/org.vantrel.Service.upper_20case_2esh.service";
  ASSERT_TRUE(std::filesystem::create_directories(blocked + "/inside"));
  const ProcessResult created = Vantrel({"create", script_});
  EXPECT_EQ(created.exit_status, 3);
  EXPECT_NE(created.err.find("registering it reported"), std::string::npos) << created.err;
  EXPECT_NE(created.err.find("Skipped"), std::string::npos) << created.err;
}

// What create makes of scripts that cannot run as they are.
TEST_F(Create, ChecksTheScriptFirst) {
  struct Check {
    const char* file;
    std::string bytes;
    mode_t mode;
    int exit_status;
    const char* says;
  };
  const Check checks[] = {
      {"compiled.scpt", std::string("FasdUAS 1.101.10\x0E\0\0\0", 20), 0644, 2, "compiled AppleScript cannot run here"},
      {"broken.applescript", "on process(x)\nreturn x +\nend process\n", 0644, 2, "does not compile"},
      {"plain.txt", "tr a-z A-Z\n", 0644, 0, "warning: "},
      {"speaks.applescript", "on process(x)\nsay x\nreturn x\nend process\n", 0644, 0,
       "can only fail on Linux:\n  line 2, column 1: the command “say” is not supported on Linux"},
      {"shebang.sh", "#!/bin/sh\ncat\n", 0644, 0, ""},
      {"typo.sh", "#!/bin/shh\ncat\n", 0755, 2, "names the interpreter /bin/shh on its #! line"},
      {"env.py", "#!/usr/bin/env -S no-such-python3 -u\n", 0755, 2, "runs no-such-python3 through /usr/bin/env"},
      {"env.sh", "#!/usr/bin/env sh\ncat\n", 0755, 0, ""},
  };
  for (const Check& check : checks) {
    const std::string script = dir_ / check.file;
    WriteFile(script, check.bytes, check.mode);
    const ProcessResult created = Vantrel({"create", script});
    EXPECT_EQ(created.exit_status, check.exit_status) << check.file << ": " << created.err;
    if (*check.says == '\0') {
      EXPECT_EQ(created.err, "") << check.file;
    } else {
      EXPECT_NE(created.err.find(check.says), std::string::npos) << check.file << ": " << created.err;
    }
    const bool made = access((bus_.ServiceFolder() + "/" + fs::path(check.file).stem().string() + ".service").c_str(),
                             F_OK) == 0;
    EXPECT_EQ(made, check.exit_status == 0) << check.file;
  }
}

// update says what create would of the new script, but only as a warning.
TEST_F(Create, UpdateWarnsOfWhatCanOnlyFailOnLinux) {
  const std::string script = dir_ / "speak.applescript";
  WriteFile(script, "on process(x)\nreturn x\nend process\n", 0644);
  const ProcessResult created = Vantrel({"create", script});
  ASSERT_EQ(created.exit_status, 0) << created.err;
  EXPECT_EQ(created.err, "");
  WriteFile(script, "on process(x)\nsay x\nreturn x\nend process\n", 0644);
  const ProcessResult updated = Vantrel({"update", "speak"});
  EXPECT_EQ(updated.exit_status, 0) << updated.err;
  EXPECT_NE(updated.err.find("warning: " + script +
                             ": these statements can only fail on Linux:\n  line 2, column 1: the command “say”"),
            std::string::npos)
      << updated.err;
}

// A missing interpreter may be on its way (installed later): --force makes
// the service anyway, and still says what is missing.
TEST_F(Create, MakesAServiceWithAMissingInterpreterOnlyWhenForced) {
  WriteFile(script_, "#!/opt/nowhere/ruby\nputs 1\n", 0755);
  const ProcessResult refused = Vantrel({"create", script_});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_NE(refused.err.find("--force makes it anyway"), std::string::npos) << refused.err;
  const ProcessResult forced = Vantrel({"create", script_, "--force"});
  EXPECT_EQ(forced.exit_status, 0) << forced.err;
  EXPECT_TRUE(forced.err.starts_with("vantrel: warning: ")) << forced.err;
  EXPECT_NE(forced.err.find("/opt/nowhere/ruby"), std::string::npos) << forced.err;
}

// A title that is taken is the first and only thing create says: before the
// script's checks and the note about a port name, and ignoring case, since
// perform finds a title in any case.
TEST_F(Create, RefusesATakenTitleFirst) {
  WriteFile(script_, "#!/bin/sh\ntr a-z A-Z\n", 0755);
  ASSERT_EQ(Vantrel({"create", script_, "--title", "Upper"}).exit_status, 0);
  const std::string unreadable = dir_ / "no such script.sh";
  for (const auto& [arguments, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"create", script_, "--title", "Upper"}, "a service titled \"Upper\" is installed already"},
           {{"create", unreadable, "--title", "Upper"}, "a service titled \"Upper\" is installed already"},
           {{"create", script_, "--title", "UPPER"},
            "\"Upper\" (" + bus_.ServiceFolder() + "/Upper.service) differs from \"UPPER\" only in case"},
       }) {
    const ProcessResult result = Vantrel(arguments);
    EXPECT_EQ(result.exit_status, 2) << arguments[3];
    EXPECT_NE(result.err.find(says), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  EXPECT_FALSE(fs::exists(bus_.ServiceFolder() + "/UPPER.service"));
}

TEST_F(Create, GivesTheServiceItsEnglishTexts) {
  WriteFile(script_, "#!/bin/sh\ncat\n", 0755);
  ASSERT_EQ(Vantrel({"create", script_}).exit_status, 0);
  const StringsTable table =
      ParseStringsTable(ReadFile(bus_.ServiceFolder() + "/upper case.service/Contents/Resources/en.lproj/Localizable.strings"));
  EXPECT_EQ(table.size(), 8u);
  EXPECT_EQ(table.at("Pick Script"), "Use This Script");
  EXPECT_EQ(table.at("The script on which the service %@ is based on no longer exists."),
            "The script of the service %@ no longer exists.");
  // The way out that works: create refuses a title that exists.
  EXPECT_EQ(table.at("Please recreate this service from the original script."),
            "Give it its script again with: vantrel update \"%@\" --script FILE");
  // The one key with line breaks in it comes back whole.
  const auto moved = std::ranges::find_if(table, [](const auto& entry) { return entry.first.starts_with("Since"); });
  ASSERT_NE(moved, table.end());
  EXPECT_NE(moved->first.find("\n\nScript A is located at:\n%@\n"), std::string::npos);
  EXPECT_NE(moved->second.find("\n\nScript A is in:\n%@\n"), std::string::npos);
}

TEST_F(Create, RefusesAScriptThatIsNotThere) {
  const ProcessResult result = Vantrel({"create", dir_ / "missing.sh"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("missing.sh"), std::string::npos) << result.err;
  EXPECT_NE(access(bus_.ServiceFolder().c_str(), F_OK), 0);  // nothing made
}

}  // namespace
}  // namespace vantrel::test

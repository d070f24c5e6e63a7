// The life of a service run through vantrel alone: made, changed, renamed,
// restarted and removed, and a service that ends when it is not used.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Alive(pid_t pid) { return kill(pid, 0) == 0 && ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos; }

// Waits for an event the test caused; the limit only keeps a broken build
// from hanging the run.
bool WaitUntilGone(pid_t pid) {
  for (int i = 0; i < 3000 && Alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !Alive(pid);
}

class ServiceLife : public ServicesTest {
 protected:
  // A script file outside any bundle, as a user has it.
  std::string UserScript(const std::string& relative, const std::string& content) {
    const std::string path = dir_.path() + "/scripts/" + relative;
    WriteFile(path, content, 0755);
    return path;
  }
  ProcessResult Perform(const std::string& title, const std::string& text) {
    return Vantrel({"perform", title, "--no-notify"}, text);
  }
};

TEST_F(ServiceLife, CreatePerformRenameUpdateRestartAndRemove) {
  const std::string script = UserScript("upper.sh", "#!/bin/sh\ntr a-z A-Z\n");
  ASSERT_EQ(Vantrel({"create", script, "--title", "Shout"}).exit_status, 0);
  ASSERT_EQ(Perform("Shout", "abc").out, "ABC");
  const std::optional<pid_t> first = OwnerOf("upper.sh");
  ASSERT_TRUE(first);

  // Renamed: removed and made again under another title, with no process
  // left to end by hand.
  const ProcessResult removed = Vantrel({"remove", "Shout"});
  EXPECT_EQ(removed.exit_status, 0) << removed.err;
  EXPECT_TRUE(WaitUntilGone(*first));
  EXPECT_FALSE(FileExists(bus_.ServiceFolder() + "/Shout.service"));
  EXPECT_FALSE(FileExists(bus_.ActivationFolder() + "/org.vantrel.Service.upper_2esh.service"));
  EXPECT_EQ(Perform("Shout", "abc").exit_status, 2);
  ASSERT_EQ(Vantrel({"create", script, "--title", "Loud"}).exit_status, 0);
  EXPECT_EQ(Perform("Loud", "abc").out, "ABC");

  // The script edited where it lies: update copies it in and restarts.
  WriteFile(script, "#!/bin/sh\ntr a-z A-Z | rev\n", 0755);
  const ProcessResult updated = Vantrel({"update", "loud"});  // the one match that ignores case
  EXPECT_EQ(updated.exit_status, 0) << updated.err;
  EXPECT_EQ(Perform("Loud", "abc").out, "CBA");
  const std::string other = UserScript("other.sh", "#!/bin/sh\necho other\n");
  EXPECT_EQ(Vantrel({"update", "Loud", "--script", other}).exit_status, 0);
  EXPECT_EQ(Perform("Loud", "abc").out, "other\n");

  // Retitled in its Info.plist: the running service answers under the new
  // title at once, and no longer under the old one.
  const std::optional<pid_t> before = OwnerOf("upper.sh");
  ASSERT_TRUE(before);
  const std::string info = bus_.ServiceFolder() + "/Loud.service/Contents/Info.plist";
  // Only the menu title changes: the bundle's executable keeps its name, so
  // the bus can still start it.
  std::string plist = ReadFile(info);
  const size_t title = plist.find("<string>Loud</string>", plist.find("<key>default</key>"));
  ASSERT_NE(title, std::string::npos);
  plist.replace(title, 21, "<string>Quiet</string>");
  WriteFile(info, plist);
  const ProcessResult retitled = Perform("Quiet", "abc");
  EXPECT_EQ(retitled.out, "other\n") << retitled.err;
  EXPECT_EQ(OwnerOf("upper.sh"), before);
  EXPECT_EQ(Perform("Loud", "abc").exit_status, 2);
  const ProcessResult old_title = BusctlPerform("upper.sh", "Loud", {{"NSStringPboardType", "abc"}});
  EXPECT_NE(old_title.err.find("offers nothing titled \"Loud\""), std::string::npos) << old_title.err;

  // Restart lets the bus start a new process.
  const ProcessResult restarted = Vantrel({"restart", "Quiet"});
  EXPECT_EQ(restarted.exit_status, 0) << restarted.err;
  EXPECT_TRUE(WaitUntilGone(*before));
  const ProcessResult quiet = Perform("Quiet", "abc");
  EXPECT_EQ(quiet.out, "other\n") << quiet.err << ReadFile(bus_.LogPath());
  EXPECT_NE(OwnerOf("upper.sh"), before);
}

TEST_F(ServiceLife, AnUnknownTitleSuggestsTheClosest) {
  Install(NamedSpec("Make Uppercase", "up"));
  Install(NamedSpec("Make Lowercase", "down"));
  const ProcessResult result = Perform("Make Upercase", "x");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("did you mean \"Make Uppercase\""), std::string::npos) << result.err;
  // Two titles that differ only in case are not guessed between.
  Install(NamedSpec("MAKE UPPERCASE", "up2"));
  EXPECT_EQ(Perform("make uppercase", "x").exit_status, 2);
}

TEST_F(ServiceLife, TwoScriptsOfOneNameGetTwoPortNames) {
  const std::string first = UserScript("one/run.sh", "#!/bin/sh\necho one\n");
  const std::string second = UserScript("two/run.sh", "#!/bin/sh\necho two\n");
  ASSERT_EQ(Vantrel({"create", first, "--title", "One"}).exit_status, 0);
  const ProcessResult made = Vantrel({"create", second, "--title", "Two"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  EXPECT_NE(made.err.find("\"run 2.sh\""), std::string::npos) << made.err;
  EXPECT_EQ(Perform("One", "").out, "one\n");
  EXPECT_EQ(Perform("Two", "").out, "two\n");
}

TEST_F(ServiceLife, AnIdleServiceEndsAndTheNextRequestStartsItAgain) {
  ServiceSpec setup;
  setup.more_info_xml = "<key>VantrelIdleExitSeconds</key><integer>1</integer>\n";
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);
  ASSERT_EQ(Perform(setup.title, "first").out, "first");
  const std::optional<pid_t> first = OwnerOf(setup.port_name);
  ASSERT_TRUE(first);
  EXPECT_TRUE(WaitUntilGone(*first));
  EXPECT_FALSE(OwnerOf(setup.port_name));
  EXPECT_EQ(Perform(setup.title, "second").out, "second");

  // Requests sent while it gives up its name are all answered, by it or by
  // the next process.
  const std::optional<pid_t> second = OwnerOf(setup.port_name);
  ASSERT_TRUE(second);
  std::this_thread::sleep_for(std::chrono::milliseconds(950));
  for (int i = 0; i < 6; ++i) {
    const ProcessResult around_exit = Perform(setup.title, "n" + std::to_string(i));
    EXPECT_EQ(around_exit.exit_status, 0) << around_exit.err;
    EXPECT_EQ(around_exit.out, "n" + std::to_string(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace
}  // namespace vantrel::test

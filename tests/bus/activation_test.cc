// Register mode, the activation files it leaves, and the bus starting a
// service from them on the first request.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "bus/dbus_activation.h"
#include "bus/service_folders.h"
#include "bus/services_fixture.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// Sets variables for one test and puts the old values back after it.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ServiceFolders, FollowTheDataFoldersInOrder) {
  ScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", "/home data");
  environment.Set("XDG_DATA_DIRS", "/b:relative::/c/:/home data");
  EXPECT_EQ(ServiceFolders(), (std::vector<std::string>{"/home data/vantrel/Services", "/b/vantrel/Services",
                                                        "/c/vantrel/Services"}));
  environment.Set("XDG_DATA_HOME", std::nullopt);
  environment.Set("XDG_DATA_DIRS", "");
  environment.Set("HOME", "/h");
  EXPECT_EQ(ServiceFolders(), (std::vector<std::string>{"/h/.local/share/vantrel/Services",
                                                        "/usr/local/share/vantrel/Services",
                                                        "/usr/share/vantrel/Services"}));
}

TEST(ActivationFolder, IsTheOneTheDaemonReads) {
  ScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(UserActivationFolder(), "/data/dbus-1/services");
  // Without XDG_DATA_HOME the daemon takes the home folder from the password
  // database, whatever $HOME says.
  environment.Set("XDG_DATA_HOME", std::nullopt);
  environment.Set("HOME", "/somewhere/else");
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(UserActivationFolder(), std::string(user->pw_dir) + "/.local/share/dbus-1/services");
  // An empty or relative value counts as unset, for the service folders too.
  for (const char* ignored : {"", "relative/data"}) {
    environment.Set("XDG_DATA_HOME", ignored);
    EXPECT_EQ(UserActivationFolder(), std::string(user->pw_dir) + "/.local/share/dbus-1/services") << ignored;
    EXPECT_EQ(ServiceFolders().front(), "/somewhere/else/.local/share/vantrel/Services") << ignored;
  }
}

// A file of ours goes only with its program: this process may not see every
// bundle the user has (the bus starts it with its own data folders).
TEST(ActivationFiles, GoOnlyWithTheirProgramAndSayWhetherAnythingChanged) {
  const TempDir folder;
  const TempDir programs;
  const std::string one_program = programs / "One's.service/Contents/MacOS/x";
  const std::string two_program = programs / "Two\\.service/Contents/MacOS/x";
  WriteFile(one_program, "", 0755);
  WriteFile(two_program, "", 0755);
  const ActivationEntry one{"org.vantrel.Service.one", one_program};
  const ActivationEntry two{"org.vantrel.Service.two", two_program};
  WriteFile(folder / "org.other.Service.service", "[D-BUS Service]\nName=org.other.Service\nExec=/nonexistent\n");
  WriteFile(folder / "org.vantrel.Service.odd.service", "[D-BUS Service]\nName=org.vantrel.Service.odd\nExec=/gone a\n");
  const struct {
    const char* what;
    std::vector<ActivationEntry> entries;
    std::function<void()> before;
    bool changed;
  } steps[] = {
      {"first written", {one, two}, [] {}, true},
      {"all as they were", {one, two}, [] {}, false},
      {"one bundle unseen, its program still there", {one}, [] {}, false},
      {"its program gone", {one}, [&] { std::filesystem::remove(two_program); }, true},
      {"nothing more to remove", {one}, [] {}, false},
      {"a new program", {{one.bus_name, two_program}}, [] {}, true},
  };
  for (const auto& step : steps) {
    step.before();
    const ActivationSync sync = SyncActivationFiles(folder.path(), step.entries);
    EXPECT_TRUE(sync.complete) << step.what;
    EXPECT_EQ(sync.changed, step.changed) << step.what;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "org.vantrel.Service.two.service"));
  // Another program's file, and one of ours not in the form we write, stay.
  EXPECT_FALSE(ReadFile(folder / "org.other.Service.service").empty());
  EXPECT_FALSE(ReadFile(folder / "org.vantrel.Service.odd.service").empty());
}

TEST(ActivationFiles, NameTheirProgramBack) {
  for (const std::string program : {"/plain/x", "/it's/a \"b\"\\c/\xc3\xa9 tab\tnew\nline $HOME/x"}) {
    const std::string text = "[D-BUS Service]\nName=org.vantrel.Service.p\nExec=" + ActivationExecValue(program) + "\n";
    EXPECT_EQ(ActivationProgram(text), program);
  }
  EXPECT_EQ(ActivationProgram("[D-BUS Service]\nExec=/usr/bin/true\n"), "/usr/bin/true");
  EXPECT_EQ(ActivationProgram("[D-BUS Service]\nExec='/a' '/b'\n"), std::nullopt);
}

class Activation : public ServicesTest {};

TEST_F(Activation, RegisterModeLeavesFilesTheBusStartsServicesFrom) {
  ServiceSpec odd = NamedSpec("Odd", "odd port", "#!/bin/sh\ntr a-z A-Z\n");
  // Every character the Exec= line must carry through two layers of quoting.
  odd.name = "Odd 'single' \"double\" back\\slash \xc3\xa9 tab\tnew\nline $HOME";
  const ServiceSpec plain = NamedSpec("Plain", "plain", "#!/bin/sh\nsed 's/^/plain:/'\n");
  const std::string odd_bundle = Install(odd);
  const std::string plain_bundle = Install(plain);
  const std::string folder = bus_.ActivationFolder();
  WriteFile(folder + "/org.vantrel.Service.gone.service",
            "[D-BUS Service]\nName=org.vantrel.Service.gone\nExec=/nonexistent/Gone.service/Contents/MacOS/x\n");
  const std::string foreign = "[D-BUS Service]\nName=org.example.Other\nExec=/usr/bin/true\n";
  WriteFile(folder + "/org.example.Other.service", foreign);

  const ProcessResult registered = Register(odd_bundle);
  EXPECT_EQ(registered.exit_status, 0);
  EXPECT_EQ(LogMessages(registered.err),
            (std::vector<std::string>{"Starting service: OddService (odd port)", "Registered OddService for services!",
                                      "Exiting since we're just registering the service.",
                                      "Exiting service OddService..."}))
      << registered.err;

  EXPECT_EQ(ReadFile(folder + "/org.vantrel.Service.plain.service"),
            "[D-BUS Service]\nName=org.vantrel.Service.plain\nExec='" + BundleExecutable(plain_bundle) + "'\n");
  EXPECT_NE(ReadFile(folder + "/org.vantrel.Service.odd_20port.service").find("Name=org.vantrel.Service.odd_20port\n"),
            std::string::npos);
  EXPECT_NE(access((folder + "/org.vantrel.Service.gone.service").c_str(), F_OK), 0);
  EXPECT_EQ(ReadFile(folder + "/org.example.Other.service"), foreign);

  // Nothing runs until the first request starts it; then it stays up.
  EXPECT_FALSE(OwnerOf("odd port"));
  const ProcessResult first = Vantrel({"perform", "Odd"}, "abc");
  EXPECT_EQ(first.exit_status, 0) << first.err << ReadFile(bus_.LogPath());
  EXPECT_EQ(first.out, "ABC");
  const std::optional<pid_t> service = OwnerOf("odd port");
  ASSERT_TRUE(service);
  const ProcessResult second = Vantrel({"perform", "Odd"}, "again");
  EXPECT_EQ(second.out, "AGAIN");
  EXPECT_EQ(OwnerOf("odd port"), service);

  // The started service names itself before its first line, then its port.
  const std::vector<std::string> lines = LogLinesOf(*service);
  ASSERT_FALSE(lines.empty());
  const std::string expected_start = "OddService[" + std::to_string(*service) + ":";
  EXPECT_NE(lines.front().find(expected_start), std::string::npos) << lines.front();
  EXPECT_TRUE(lines.front().ends_with("] Starting service: OddService (odd port)")) << lines.front();

  const ProcessResult other = Vantrel({"perform", "Plain"}, "text");
  EXPECT_EQ(other.exit_status, 0) << other.err;
  EXPECT_EQ(other.out, "plain:text");
}

// A service the bus starts for a request answers it before it looks through
// the installed bundles; then it writes what a bundle installed since needs,
// and names a bundle that claims its port too.
TEST_F(Activation, AStartedServiceAnswersFirstThenUpdatesTheInstalledServices) {
  const std::string odd_bundle = Install(NamedSpec("Odd", "odd port", "#!/bin/sh\ntr a-z A-Z\n"));
  ASSERT_EQ(Register(odd_bundle).exit_status, 0);
  Install(NamedSpec("Late", "late"));
  const std::string clash_bundle = Install(NamedSpec("Clash", "odd port"));
  const std::string late_file = bus_.ActivationFolder() + "/org.vantrel.Service.late.service";
  ASSERT_FALSE(std::filesystem::exists(late_file));

  const ProcessResult answered = Vantrel({"perform", "Odd"}, "abc");
  EXPECT_EQ(answered.out, "ABC") << answered.err;
  for (int i = 0; i < 500 && !std::filesystem::exists(late_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(late_file));

  const std::optional<pid_t> service = OwnerOf("odd port");
  ASSERT_TRUE(service);
  std::string log;
  for (const std::string& line : LogLinesOf(*service)) log += line + "\n";
  const std::vector<std::string> lines = LogMessages(log);
  const auto request = std::find(lines.begin(), lines.end(), "Service Odd expects input? yep output? yep");
  const auto clash = std::find(lines.begin(), lines.end(),
                               "The service bundle " + clash_bundle +
                                   " also declares the port name odd port; the bus starts only one of them");
  EXPECT_NE(clash, lines.end()) << testing::PrintToString(lines);
  EXPECT_LT(request, clash) << testing::PrintToString(lines);
}

TEST_F(Activation, AnUnregisteredServiceCannotBeReached) {
  ServiceSpec setup;
  Install(setup);
  const ProcessResult result = Vantrel({"perform", setup.title}, "abc");
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_NE(result.err.find("-VANTREL_REGISTER_SERVICE"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace vantrel::test

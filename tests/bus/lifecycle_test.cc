// What ends a service and what it survives: a name already taken, a bus that
// goes away, a script that cannot start, a caller it must refuse.
#include <grp.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "bus/bus_name.h"
#include "platform/sd_bus_handles.h"
#include "platform/unique_fd.h"
#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

// Whether `pid` has ended: gone, or a zombie nobody has reaped yet.
bool HasEnded(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

// Waits for an event the test caused; the limit only keeps a broken build
// from hanging the run.
bool WaitUntilEnded(pid_t pid) {
  for (int i = 0; i < 3000 && !HasEnded(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return HasEnded(pid);
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

class Lifecycle : public ServicesTest {};

TEST_F(Lifecycle, ANameOwnedByAnotherProcessEndsTheServiceAtOnce) {
  ServiceSpec setup;
  const std::string bundle = Install(setup);
  sd_bus* raw = nullptr;
  ASSERT_GE(sd_bus_open_user(&raw), 0);
  const SdBus squatter(raw);
  ASSERT_GE(sd_bus_request_name(squatter.get(), BusNameForPortName(setup.port_name).c_str(), 0), 0);

  const ProcessResult service = RunProcess({BundleExecutable(bundle)}, Options());
  EXPECT_EQ(service.exit_status, 0);
  EXPECT_EQ(LogMessages(service.err),
            (std::vector<std::string>{
                "Starting service: SampleService (sample)",
                "Could not register org.vantrel.Service.sample: the name is already owned by process " +
                    std::to_string(getpid()) + " (" + std::filesystem::read_symlink("/proc/self/exe").string() + ")",
                "Registered SampleService for services!", "Exiting service SampleService..."}));

  // Registering alone says by its exit status that it failed.
  const ProcessResult registering = Register(bundle);
  EXPECT_NE(registering.exit_status, 0) << registering.err;
}

TEST_F(Lifecycle, ABusThatGoesAwayEndsTheLoop) {
  ServiceSpec setup;
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);
  ASSERT_EQ(Vantrel({"perform", setup.title}, "x").exit_status, 0);
  const std::optional<pid_t> service = OwnerOf(setup.port_name);
  ASSERT_TRUE(service);

  bus_.Stop();
  ASSERT_TRUE(WaitUntilEnded(*service));
  EXPECT_TRUE(AnyLineHas(LogLinesOf(*service), "] Exiting service SampleService..."))
      << ReadFile(bus_.LogPath());
}

TEST_F(Lifecycle, AScriptThatCannotStartFailsThatRequestOnly) {
  ServiceSpec setup;
  setup.script = "#!/bin/sh\ntr a-z A-Z\n";
  setup.more_entries = {{"Broken", "broken.sh"}};
  setup.more_scripts = {{"broken.sh", "#!/nonexistent/interpreter\n"}};
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);

  const ProcessResult broken = Vantrel({"perform", "Broken"}, "abc");
  EXPECT_EQ(broken.exit_status, 1);
  EXPECT_NE(broken.err.find("interpreter /nonexistent/interpreter not found"), std::string::npos) << broken.err;
  const ProcessResult busctl = BusctlPerform(setup.port_name, "Broken", {{"NSStringPboardType", "abc"}});
  EXPECT_NE(busctl.exit_status, 0);
  const std::optional<pid_t> service = OwnerOf(setup.port_name);
  ASSERT_TRUE(service);
  EXPECT_TRUE(AnyLineHas(LogLinesOf(*service), "] Service request Broken failed: ")) << ReadFile(bus_.LogPath());

  const ProcessResult next = Vantrel({"perform", setup.title}, "abc");
  EXPECT_EQ(next.exit_status, 0) << next.err;
  EXPECT_EQ(next.out, "ABC");
  EXPECT_EQ(OwnerOf(setup.port_name), service);
}

TEST_F(Lifecycle, UnknownTitlesAreRefused) {
  ServiceSpec setup;
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);
  const ProcessResult not_installed = Vantrel({"perform", "Nobody"}, "abc");
  EXPECT_EQ(not_installed.exit_status, 2);
  EXPECT_NE(not_installed.err.find("no installed service is titled \"Nobody\""), std::string::npos);

  const ProcessResult busctl = BusctlPerform(setup.port_name, "Nobody", {{"NSStringPboardType", "abc"}});
  EXPECT_NE(busctl.exit_status, 0);
  EXPECT_NE(busctl.err.find("offers nothing titled \"Nobody\""), std::string::npos) << busctl.err;
}

class OtherUsers : public ServicesTest {
 protected:
  OtherUsers() : ServicesTest({.allow_other_users = true}) {}
};

TEST_F(OtherUsers, ACallerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "running a client as nobody needs root";
  if (access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/gdbus", X_OK) != 0) {
    GTEST_SKIP() << "needs setpriv and gdbus to call as nobody";
  }
  ServiceSpec setup;
  setup.script = "#!/bin/sh\ntouch \"$HOME/ran\"; cat\n";
  Install(setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);

  // gdbus, because busctl --user itself refuses a bus of another user.
  const ProcessResult refused = RunProcess(
      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "gdbus", "call", "--session", "--dest",
       BusNameForPortName(setup.port_name), "--object-path", kServiceObjectPath, "--method",
       std::string(kServiceInterface) + ".Perform", setup.title, "{\"NSStringPboardType\": [byte 0x61]}"},
      Options());
  EXPECT_NE(refused.exit_status, 0);
  EXPECT_NE(refused.err.find("org.freedesktop.DBus.Error.AccessDenied: Only user 0 may use this service"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(access((bus_.environment().at("HOME") + "/ran").c_str(), F_OK), 0);

  const ProcessResult own = BusctlPerform(setup.port_name, setup.title, {{"NSStringPboardType", "abc"}});
  EXPECT_EQ(own.out, BusctlReply({{"NSStringPboardType", "abc"}}, false, "")) << own.err;
}

// A bus that admits other users lets another user's process take a stopped
// service's name; the requester sends the selection only to its own user.
TEST_F(OtherUsers, TheSelectionGoesOnlyToAnOwnerOfOurOwnUser) {
  if (geteuid() != 0) GTEST_SKIP() << "running a bus client as nobody needs root";
  ServiceSpec setup;
  Install(setup);
  Result<Pipe> claimed = MakePipe();
  ASSERT_TRUE(claimed);
  const pid_t squatter = fork();
  if (squatter == 0) {
    sd_bus* raw = nullptr;
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0 ||
        sd_bus_open_user(&raw) < 0 || sd_bus_request_name(raw, BusNameForPortName(setup.port_name).c_str(), 0) < 0) {
      _exit(1);
    }
    [[maybe_unused]] const ssize_t told = write(claimed->write_end.get(), "y", 1);
    for (;;) {
      if (sd_bus_process(raw, nullptr) == 0) sd_bus_wait(raw, UINT64_MAX);
    }
  }
  ASSERT_GT(squatter, 0);
  claimed->write_end.reset();
  char byte = 0;
  ASSERT_EQ(read(claimed->read_end.get(), &byte, 1), 1) << "the process of another user could not claim the name";

  const ProcessResult refused = Vantrel({"perform", setup.title, "--text", "secret", "--no-notify"});
  kill(squatter, SIGKILL);
  waitpid(squatter, nullptr, 0);
  EXPECT_EQ(refused.exit_status, 3) << refused.err;
  EXPECT_NE(refused.err.find("owned by user 65534"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace vantrel::test

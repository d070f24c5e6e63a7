#include "bench_bus.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bus/bus_name.h"
#include "bus/dbus_activation.h"
#include "bus/pasteboard.h"
#include "processes.h"
#include "session_bus.h"

namespace vantrel::bench {
namespace {

namespace fs = std::filesystem;

// A user has more than one service installed; `vantrel perform` must find
// its title among these too.
constexpr int kOtherBundles = 7;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::abort();
}

std::string InfoPlist(const std::string& title, const std::string& port_name, const std::string& script) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>NSServices</key><array><dict>"
         "<key>NSMenuItem</key><dict><key>default</key><string>" + title + "</string></dict>"
         "<key>NSMessage</key><string>doServiceWork</string><key>NSPortName</key><string>" + port_name + "</string>"
         "<key>NSUserData</key><string>" + script + "</string>"
         "<key>NSSendTypes</key><array><string>NSStringPboardType</string></array>"
         "<key>NSReturnTypes</key><array><string>NSStringPboardType</string></array>"
         "</dict></array><key>ServiceSkeletonPortName</key><string>" + port_name + "</string>"
         "<key>ServiceSkeletonSuitableExecutableName</key><string>" + title + "</string></dict></plist>\n";
}

// A bundle whose script is a copy of /bin/cat; its executable a copy of
// `service`, or a hard link where it is never started.
std::string MakeBundle(const std::string& folder, const std::string& title, const std::string& port_name,
                       const std::string& service, bool started) {
  const std::string bundle = folder + "/" + title + ".service";
  fs::create_directories(bundle + "/Contents/MacOS");
  fs::create_directories(bundle + "/Contents/Resources");
  const std::string executable = bundle + "/Contents/MacOS/vantrel-service";
  if (started) {
    fs::copy_file(service, executable);
  } else {
    fs::create_hard_link(service, executable);
  }
  fs::copy_file("/bin/cat", bundle + "/Contents/Resources/cat");
  std::ofstream(bundle + "/Contents/Info.plist") << InfoPlist(title, port_name, "cat");
  return bundle;
}

}  // namespace

BenchBus::BenchBus(const std::string& bin) : vantrel_(bin + "/vantrel") {
  char pattern[] = "/tmp/vantrel-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("cannot make a temporary folder");
  root_ = pattern;
  bus_ = std::make_unique<SessionBus>(root_);
  const std::string service = bin + "/vantrel-service";
  for (int i = 1; i <= kOtherBundles; ++i) {
    MakeBundle(bus_->ServiceFolder(), "Other " + std::to_string(i), "other" + std::to_string(i), service, false);
  }
  const std::string bundle = MakeBundle(bus_->ServiceFolder(), kTitle, kPortName, service, true);
  script_ = bundle + "/Contents/Resources/cat";
  std::ofstream(bus_->ActivationFolder() + "/" + do_nothing_name_ + ".service")
      << "[D-BUS Service]\nName=" << do_nothing_name_
      << "\nExec=" << ActivationExecValue(bin + "/bench_do_nothing") << " " << do_nothing_name_ << "\n";
  RunProgram({bundle + "/Contents/MacOS/vantrel-service", "-VANTREL_REGISTER_SERVICE"}, {.stderr_fd = -1});

  Result<ServiceConnection> opened = ServiceConnection::Open();
  if (!opened) Fail("no session bus: " + opened.error().Describe());
  connection_.emplace(std::move(*opened));
  sd_bus* raw = nullptr;
  const char* unique_name = nullptr;
  if (sd_bus_open_user(&raw) < 0) Fail("no bus");
  control_.reset(raw);
  if (sd_bus_get_unique_name(control_.get(), &unique_name) < 0) Fail("no bus");
}

BenchBus::~BenchBus() {
  connection_.reset();
  control_.reset();
  bus_.reset();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string BenchBus::Request(const std::string& text) {
  std::map<std::string, Payload> selection;
  selection.emplace(kNSStringPboardType, Payload(text));
  Pasteboard pasteboard(std::move(selection));
  const RequestResult result = connection_->Request(kPortName, kTitle, pasteboard, {});
  if (result.status != RequestStatus::kServed) Fail("request failed: " + result.message);
  if (!result.outcome.answered) Fail("the service gave no answer");
  return std::string(pasteboard.stringForType(kNSStringPboardType).value_or(""));
}

void BenchBus::StartDoNothing() {
  SdBusError error;
  if (sd_bus_call_method(control_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "StartServiceByName", error.get(), nullptr, "su", do_nothing_name_.c_str(), 0) < 0) {
    Fail("cannot start the do-nothing service: " + error.message());
  }
}

void BenchBus::StopDoNothing() { Stop(do_nothing_name_); }

void BenchBus::StopService() { Stop(BusNameForPortName(kPortName)); }

pid_t BenchBus::ServicePid() {
  sd_bus_creds* raw = nullptr;
  if (sd_bus_get_name_creds(control_.get(), BusNameForPortName(kPortName).c_str(), SD_BUS_CREDS_PID, &raw) < 0) {
    Fail("the service is not running");
  }
  const SdBusCreds creds(raw);
  pid_t pid = 0;
  if (sd_bus_creds_get_pid(creds.get(), &pid) < 0) Fail("the service has no pid");
  return pid;
}

void BenchBus::Stop(const std::string& name) {
  sd_bus_creds* raw = nullptr;
  if (sd_bus_get_name_creds(control_.get(), name.c_str(), SD_BUS_CREDS_PID, &raw) < 0) return;
  const SdBusCreds creds(raw);
  pid_t pid = 0;
  if (sd_bus_creds_get_pid(creds.get(), &pid) >= 0) kill(pid, SIGTERM);
  for (;;) {
    int has_owner = 1;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(control_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", nullptr, &reply, "s", name.c_str()) >= 0) {
      sd_bus_message_read(reply, "b", &has_owner);
      sd_bus_message_unref(reply);
    }
    if (!has_owner) return;
    usleep(200);
  }
}

}  // namespace vantrel::bench

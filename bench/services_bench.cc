// The Services mechanism against the least the same work could cost, as
// ratios measured side by side in one run (counter "ratio"):
//   WarmRequest     a request through the bus to a running service whose
//                   script is cat, against posix_spawn and a pipe of that script
//   PerformFd64MiB  64 MiB through PerformFd and back, against
//                   `cat file | cat >/dev/null`
//   Activation      the first request, which starts the service, against the
//                   bus starting a service that does nothing but take its name
// Each runs under a dbus-daemon of its own:  build/bench/services_bench
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "../tests/bus/private_bus.h"
#include "bus/bus_name.h"
#include "bus/dbus_activation.h"
#include "bus/pasteboard.h"
#include "platform/sd_bus_handles.h"
#include "bus/service_requests.h"
#include "bus/services.h"
#include "platform/unique_fd.h"
#include "bare_spawn.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kPortName[] = "bench";
constexpr char kTitle[] = "Bench";
constexpr char kDoNothingName[] = "org.vantrel.Bench.DoNothing";

std::string SelfPath() { return fs::read_symlink("/proc/self/exe"); }

// A bus of its own with one installed service whose script is cat.
class BenchBus {
 public:
  BenchBus() {
    char pattern[] = "/tmp/vantrel-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    bus_ = std::make_unique<test::PrivateBus>(root_);
    const std::string bundle = bus_->ServiceFolder() + "/Bench.service";
    fs::create_directories(bundle + "/Contents/MacOS");
    fs::create_directories(bundle + "/Contents/Resources");
    fs::copy_file(fs::path(SelfPath()).parent_path().parent_path() / "bin/vantrel-service",
                  bundle + "/Contents/MacOS/vantrel-service");
    script_ = bundle + "/Contents/Resources/cat.sh";
    std::ofstream(script_) << "#!/bin/sh\nexec cat\n";
    fs::permissions(script_, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    std::ofstream(bundle + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>NSServices</key><array><dict>"
           "<key>NSMenuItem</key><dict><key>default</key><string>" << kTitle << "</string></dict>"
           "<key>NSMessage</key><string>doServiceWork</string><key>NSPortName</key><string>" << kPortName << "</string>"
           "<key>NSUserData</key><string>cat.sh</string><key>NSSendTypes</key><array/><key>NSReturnTypes</key><array/>"
           "</dict></array><key>ServiceSkeletonPortName</key><string>" << kPortName << "</string>"
           "<key>ServiceSkeletonSuitableExecutableName</key><string>Bench</string></dict></plist>\n";
    std::ofstream(bus_->ActivationFolder() + "/" + kDoNothingName + ".service")
        << "[D-BUS Service]\nName=" << kDoNothingName << "\nExec=" << ActivationExecValue(SelfPath()) << "\n";
    NSUpdateDynamicServices();
    std::string error;
    connection_ = ServiceConnection::Open(&error);
    if (!connection_) std::abort();
    sd_bus* raw = nullptr;
    const char* unique_name = nullptr;
    if (sd_bus_open_user(&raw) < 0) std::abort();
    control_.reset(raw);
    // Finish the handshake now: the bus drops connections left half-open.
    if (sd_bus_get_unique_name(control_.get(), &unique_name) < 0) std::abort();
  }
  ~BenchBus() {
    bus_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string Perform(const std::string& text) {
    Pasteboard pasteboard({{kNSStringPboardType, text}});
    const RequestResult result = connection_->request(kPortName, kTitle, pasteboard, {});
    if (result.status != RequestStatus::kServed) {
      std::fprintf(stderr, "request failed: %s\n", result.message.c_str());
      std::abort();
    }
    return std::string(pasteboard.stringForType(kNSStringPboardType).value_or(""));
  }

  // Asks the bus to start `name` and returns once it owns the name.
  void Start(const char* name) {
    SdBusError error;
    if (sd_bus_call_method(control_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "StartServiceByName", error.get(), nullptr, "su", name, 0) < 0) {
      std::fprintf(stderr, "cannot start %s: %s\n", name, error.message().c_str());
      std::abort();
    }
  }

  // Ends whatever owns `name` and waits until the name is free again.
  void Stop(const std::string& name) {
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

  const std::string& script() const { return script_; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::unique_ptr<test::PrivateBus> bus_;
  std::string script_;
  std::optional<ServiceConnection> connection_;
  SdBus control_;
};

BenchBus& Bus() {
  static BenchBus bus;
  return bus;
}

void RunShell(const std::string& command) {
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
  waitpid(pid, nullptr, 0);
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Times `ours` and `baseline` alternately, each after `prepare` (untimed);
// the benchmark's time is ours, the counters give both and their ratio.
template <typename Prepare, typename Ours, typename Baseline>
void SideBySide(benchmark::State& state, Prepare prepare, Ours ours, Baseline baseline) {
  double ours_total = 0, baseline_total = 0;
  for (auto _ : state) {
    prepare();
    Clock::time_point start = Clock::now();
    ours();
    const double ours_seconds = Seconds(start);
    start = Clock::now();
    baseline();
    baseline_total += Seconds(start);
    ours_total += ours_seconds;
    state.SetIterationTime(ours_seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_total / n * 1e3;
  state.counters["baseline_ms"] = baseline_total / n * 1e3;
  state.counters["ratio"] = ours_total / baseline_total;
}

void Nothing() {}

void BM_WarmRequest(benchmark::State& state) {
  BenchBus& bus = Bus();
  const std::string text = "Hello, services.";
  bus.Perform(text);  // started and warm
  SideBySide(
      state, Nothing, [&] { if (bus.Perform(text) != text) std::abort(); },
      [&] { if (bench::BareSpawn(bus.script(), text, environ) != text) std::abort(); });
}

void BM_PerformFd64MiB(benchmark::State& state) {
  BenchBus& bus = Bus();
  const std::string text(64 << 20, 'x');
  const std::string file = bus.root() + "/64MiB";
  std::ofstream(file) << text;
  bus.Perform("warm");
  SideBySide(
      state, Nothing, [&] { if (bus.Perform(text).size() != text.size()) std::abort(); },
      [&] { RunShell("cat '" + file + "' | cat >/dev/null"); });
}

void BM_Activation(benchmark::State& state) {
  BenchBus& bus = Bus();
  const std::string bus_name = BusNameForPortName(kPortName);
  SideBySide(
      state,
      [&] {
        bus.Stop(bus_name);
        bus.Stop(kDoNothingName);
      },
      [&] { bus.Perform("first"); }, [&] { bus.Start(kDoNothingName); });
}

BENCHMARK(BM_WarmRequest)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformFd64MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Activation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Started by the bus as the do-nothing service: take the name, then serve
// nothing until ended.
int RunDoNothingService() {
  sd_bus* raw = nullptr;
  if (sd_bus_open_user(&raw) < 0) return 1;
  const SdBus bus(raw);
  if (sd_bus_request_name(bus.get(), kDoNothingName, 0) < 0) return 1;
  while (sd_bus_process(bus.get(), nullptr) >= 0) {
    if (sd_bus_wait(bus.get(), UINT64_MAX) < 0) break;
  }
  return 0;
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  if (std::getenv("DBUS_STARTER_ADDRESS") != nullptr) return vantrel::RunDoNothingService();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

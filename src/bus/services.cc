#include "bus/services.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/bundle.h"
#include "bus/bus_name.h"
#include "bus/dbus_activation.h"
#include "platform/log.h"
#include "platform/sd_bus_handles.h"
#include "platform/bundle_layout.h"
#include "bus/service_folders.h"
#include "bus/services_registration.h"
#include "bus/services_settings.h"
#include "base/strings.h"

namespace vantrel {
namespace {

// How long a service just started waits for the request it was started for
// before it updates the installed services.
constexpr std::chrono::milliseconds kUpdateGrace{50};

// Gives up the bus name, so that the bus starts a new process for the next
// request, then answers what was sent to us before that, and ends.
void WindDown(Registration& registration) {
  const int r = sd_bus_release_name(registration.bus.get(), registration.bus_name.c_str());
  if (r < 0) NSLog(StringWithFormat("Could not give up %@: %@", {registration.bus_name, SdBusStrerror(r)}));
  // The daemon's answer to the release came after everything it had routed
  // to us, so all of that is queued here now.
  while (sd_bus_process(registration.bus.get(), nullptr) > 0) {
  }
  while (registration.bus && !registration.pending.empty()) ServePending(registration);
  registration.End();
}

// Logs each other installed bundle that declares our port name: the bus
// starts only one of them under its bus name.
void LogOtherBundlesWithOurPort(const std::vector<InstalledService>& installed) {
  const Bundle& ours = Bundle::mainBundle();
  const std::optional<std::string> port_name = StringForKey(ours.infoDictionary(), kPortNameKey);
  if (!port_name) return;
  for (const InstalledService& service : installed) {
    if (service.bundle_path == ours.bundlePath()) continue;
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      if (ServiceEntryPortName(*entry) == port_name) {
        NSLog(StringWithFormat("The service bundle %@ also declares the port name %@; the bus starts only one of them",
                               {service.bundle_path, *port_name}));
        break;
      }
    }
  }
}

// Which process, and so which bundle, holds `bus_name` now.
std::string OwnerOfName(sd_bus* bus, const std::string& bus_name) {
  sd_bus_creds* raw = nullptr;
  if (sd_bus_get_name_creds(bus, bus_name.c_str(), SD_BUS_CREDS_PID, &raw) < 0) return "another process";
  const SdBusCreds creds(raw);
  pid_t pid = 0;
  if (sd_bus_creds_get_pid(creds.get(), &pid) < 0) return "another process";
  std::string owner = "process " + std::to_string(pid);
  // A service's executable lies in its bundle's Contents/MacOS.
  char exe[4096];
  const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
  if (length > 0) owner += " (" + std::string(exe, static_cast<size_t>(length)) + ")";
  return owner;
}

// Every claim to a port the bus could start: each entry's bus name and the
// program of its bundle, in search order. An entry is left out,
// with a log line, where the bus could never start it: its NSPortName is not
// the port the bundle registers (the program would start and never claim the
// name), the bundle has no executable, or its path is no UTF-8, which the
// daemon silently refuses in an activation file.
std::vector<ActivationEntry> StartablePorts(const std::vector<InstalledService>& installed) {
  std::vector<ActivationEntry> ports;
  for (const InstalledService& service : installed) {
    const std::optional<std::string> registered = StringForKey(service.info, kPortNameKey);
    const std::optional<std::string> program = BundleExecutablePath(service);
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      const std::optional<std::string> port_name = ServiceEntryPortName(*entry);
      if (!port_name) continue;
      if (!program) {
        NSLog(StringWithFormat("The service bundle %@ has no executable in Contents/MacOS; the bus cannot start it",
                               {service.bundle_path}));
        break;
      }
      if (!IsValidUtf8(*program)) {
        NSLog(StringWithFormat("The service bundle %@ lies at a path that is not UTF-8; the bus cannot start it",
                               {service.bundle_path}));
        break;
      }
      if (port_name != registered) {
        NSLog(StringWithFormat("The service %@ of %@ names the port %@, but the bundle registers %@ "
                               "(ServiceSkeletonPortName); the bus cannot start it for this entry",
                               {ServiceEntryTitle(*entry).value_or("(null)"), service.bundle_path, *port_name,
                                registered.value_or("(null)")}));
        continue;
      }
      ports.push_back({BusNameForPortName(*port_name), *program});
    }
  }
  return ports;
}

// The activation file for every port name the bus can start. Where bundles
// share one port, the bundle the bus starts now keeps it, so that a copy made
// beside a bundle never takes its port over; else the first in search order.
std::vector<ActivationEntry> ActivationEntries(const std::vector<InstalledService>& installed,
                                               const std::string& folder) {
  const std::vector<ActivationEntry> ports = StartablePorts(installed);
  std::vector<ActivationEntry> entries;
  std::set<std::string> bus_names;
  for (const ActivationEntry& first : ports) {
    const std::string& bus_name = first.bus_name;
    if (!bus_names.insert(bus_name).second) continue;
    std::string program = first.program;
    if (const std::optional<std::string> current = ActivationProgramFor(folder, bus_name)) {
      const auto claimed = [&](const ActivationEntry& port) {
        return port.bus_name == bus_name && port.program == *current;
      };
      if (std::any_of(ports.begin(), ports.end(), claimed)) program = *current;
    }
    entries.push_back({bus_name, std::move(program)});
  }
  return entries;
}

void ReloadBusConfiguration(sd_bus* bus) {
  SdBusError error;
  const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "ReloadConfig", error.get(), nullptr, "");
  if (r < 0) {
    NSLog(StringWithFormat("Could not make the bus reload its service files: %@",
                           {error.IsSet() ? error.message() : SdBusStrerror(r)}));
  }
}

}  // namespace

Registration& CurrentRegistration() {
  static Registration registration;
  return registration;
}

const plist::Dictionary& InfoForRequest(Registration& registration) {
  Bundle& bundle = Bundle::mainBundle();
  if (bundle.ReloadInfoDictionaryIfChanged() == InfoReload::kGone) {
    NSLog(StringWithFormat("%@ is gone; ending once the requests already sent are answered",
                           {InfoPlistPath(bundle.bundlePath())}));
    registration.quit_requested = true;
    RunLoop::currentRunLoop().UpdateDynamicServicesWhenIdle();
  }
  return bundle.infoDictionary();
}

bool NSRegisterServicesProvider(ServicesProvider& provider, const std::optional<std::string>& port_name) {
  Registration& registration = CurrentRegistration();
  registration.End();
  if (!port_name) {
    NSLog("Could not register the services provider: the bundle names no port (ServiceSkeletonPortName)");
    return false;
  }
  const std::string bus_name = BusNameForPortName(*port_name);
  sd_bus* raw_bus = nullptr;
  int r = sd_bus_open_user(&raw_bus);
  SdBus bus(raw_bus);
  if (r < 0) {
    NSLog(StringWithFormat("Could not register %@: no session bus (%@)", {bus_name, SdBusStrerror(r)}));
    return false;
  }
  sd_bus_slot* raw_slot = nullptr;
  r = sd_bus_add_object_vtable(bus.get(), &raw_slot, kServiceObjectPath, kServiceInterface, kServiceVtable, &registration);
  SdBusSlot object(raw_slot);
  if (r < 0) {
    NSLog(StringWithFormat("Could not register %@: cannot export the service object (%@)", {bus_name, SdBusStrerror(r)}));
    return false;
  }
  r = sd_bus_request_name(bus.get(), bus_name.c_str(), 0);
  if (r == -EEXIST) {
    NSLog(StringWithFormat("Could not register %@: the name is already owned by %@",
                           {bus_name, OwnerOfName(bus.get(), bus_name)}));
    return false;
  }
  if (r < 0) {
    NSLog(StringWithFormat("Could not register %@: %@", {bus_name, SdBusStrerror(r)}));
    return false;
  }
  registration.bus = std::move(bus);
  registration.object = std::move(object);
  registration.provider = &provider;
  registration.bus_name = bus_name;
  return true;
}

bool NSUpdateDynamicServices() {
  const std::vector<InstalledService> installed = InstalledServices();
  LogOtherBundlesWithOurPort(installed);
  const std::string folder = UserActivationFolder();
  const ActivationSync sync = SyncActivationFiles(folder, ActivationEntries(installed, folder));
  Registration& registration = CurrentRegistration();
  // Other bundles' files may fail on their own; this service's own must not.
  const bool synced = sync.complete && !sync.skipped.contains(registration.bus_name);
  // A reload makes the bus reread every configuration and service file; a
  // service starting up would keep its waiting request waiting for nothing.
  if (!sync.changed) return synced;
  if (registration.bus) {
    ReloadBusConfiguration(registration.bus.get());
    return synced;
  }
  sd_bus* raw_bus = nullptr;
  const int r = sd_bus_open_user(&raw_bus);
  const SdBus bus(raw_bus);
  if (r < 0) {
    NSLog(StringWithFormat("Could not make the bus reload its service files: no session bus (%@)", {SdBusStrerror(r)}));
    return synced;
  }
  ReloadBusConfiguration(bus.get());
  return synced;
}

RunLoop& RunLoop::currentRunLoop() {
  static RunLoop loop;
  return loop;
}

// The bus connection made by the registration is the loop's only source; it
// needs nothing more to serve.
void RunLoop::configureAsServer() {}

void RunLoop::run() {
  using std::chrono::steady_clock;
  Registration& registration = CurrentRegistration();
  const std::optional<std::chrono::seconds> idle_exit = IdleExitAfter(Bundle::mainBundle().infoDictionary());
  const steady_clock::time_point started = steady_clock::now();
  registration.last_request = started;
  // The request that made the bus start us may still be on its way when the
  // loop begins; the update waits that long for it, or until it is served.
  const steady_clock::time_point update_by = started + kUpdateGrace;
  const auto microseconds_until = [](steady_clock::time_point when) -> uint64_t {
    const auto left = when - steady_clock::now();
    return left <= steady_clock::duration::zero()
               ? 0
               : std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 1;
  };
  const auto update_if_pending = [this] {
    if (!update_pending_) return;
    update_pending_ = false;
    NSUpdateDynamicServices();
  };
  while (registration.bus) {
    // Whoever waits for the name to be free, to remove or replace the bundle,
    // must find the update done.
    if (registration.quit_requested) {
      update_if_pending();
      WindDown(registration);
      break;
    }
    int r = sd_bus_process(registration.bus.get(), nullptr);
    if (r > 0) continue;
    if (r == 0 && !registration.pending.empty()) {
      ServePending(registration);
      continue;
    }
    if (r == 0) {
      if (update_pending_ && (registration.last_request != started || steady_clock::now() >= update_by)) {
        update_if_pending();
        continue;
      }
      uint64_t wait_us = update_pending_ ? microseconds_until(update_by) : UINT64_MAX;
      if (idle_exit) {
        const steady_clock::time_point idle_end = registration.last_request + *idle_exit;
        if (steady_clock::now() >= idle_end) {
          NSLog(StringWithFormat("No request for %@ seconds; ending", {std::to_string(idle_exit->count())}));
          WindDown(registration);
          break;
        }
        wait_us = std::min(wait_us, microseconds_until(idle_end));
      }
      r = sd_bus_wait(registration.bus.get(), wait_us);
    }
    // A signal ends the wait early, and the loop looks at its flags again
    // rather than waiting once more.
    if (r < 0 && r != -EINTR) {
      NSLog(StringWithFormat("The session bus connection ended: %@", {SdBusStrerror(r)}));
      registration.End();
    }
  }
  update_if_pending();
}

}  // namespace vantrel

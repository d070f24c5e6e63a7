#include "platform/mutter_remote_desktop.h"

#include <optional>

#include "platform/session_bus.h"

namespace vantrel {
namespace {

constexpr char kName[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kPath[] = "/org/gnome/Mutter/RemoteDesktop";
constexpr char kSessionInterface[] = "org.gnome.Mutter.RemoteDesktop.Session";
// A compositor that hangs must not hold the command.
constexpr uint64_t kCallTimeoutMicroseconds = 5'000'000;

std::string Describe(const SdBusError& error, int r) { return error.IsSet() ? error.message() : SdBusStrerror(r); }

}  // namespace

bool MutterRemoteDesktopRuns() {
  const Result<SdBus> bus = OpenSessionBus();
  return bus && NameHasOwner(bus->get(), kName);
}

bool SendChordWithMutter(const std::vector<uint32_t>& keysyms, std::string* reason) {
  const Result<SdBus> bus = OpenSessionBus();
  if (!bus) {
    *reason = "no session bus: " + bus.error().Describe();
    return false;
  }
  sd_bus_set_method_call_timeout(bus->get(), kCallTimeoutMicroseconds);
  SdBusError error;
  sd_bus_message* raw_reply = nullptr;
  int r = sd_bus_call_method(bus->get(), kName, kPath, kName, "CreateSession", error.get(), &raw_reply, "");
  const SdBusMessage reply(raw_reply);
  const char* session = nullptr;
  if (r < 0 || sd_bus_message_read(reply.get(), "o", &session) < 0) {
    *reason = "mutter's remote desktop gave no session: " + Describe(error, r);
    return false;
  }
  const std::string path = session;
  const auto call = [&](const char* method, const char* types, auto... arguments) {
    SdBusError call_error;
    const int result =
        sd_bus_call_method(bus->get(), kName, path.c_str(), kSessionInterface, method, call_error.get(), nullptr, types,
                           arguments...);
    if (result < 0 && reason->empty()) *reason = std::string("mutter's remote desktop refused ") + method + ": " +
                                                 Describe(call_error, result);
    return result >= 0;
  };
  reason->clear();
  if (!call("Start", "")) return false;
  bool sent = true;
  for (const uint32_t keysym : keysyms) sent = sent && call("NotifyKeyboardKeysym", "ub", keysym, 1);
  for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) call("NotifyKeyboardKeysym", "ub", *it, 0);
  call("Stop", "");
  return sent;
}

}  // namespace vantrel

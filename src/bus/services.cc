#include "bus/services.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <set>
#include <vector>

#include "platform/bundle.h"
#include "bus/bus_name.h"
#include "bus/dbus_activation.h"
#include "platform/log.h"
#include "bus/pasteboard_wire.h"
#include "platform/platform_exception.h"
#include "bus/sd_bus_handles.h"
#include "bus/bundle_layout.h"
#include "bus/service_folders.h"
#include "base/strings.h"

namespace vantrel {
namespace {

// The one registration of the process: the connection that owns the bus name
// and the exported object. An empty connection means nothing to serve.
struct Registration {
  SdBus bus;
  SdBusSlot object;  // declared after `bus`, so released before it
  ServicesProvider* provider = nullptr;

  void end() {
    object.reset();
    bus.reset();
    provider = nullptr;
  }
};

Registration& CurrentRegistration() {
  static Registration registration;
  return registration;
}

// The bus vouches for the caller's effective user id (taken from the socket
// when it connected), so nothing here depends on what the caller claims.
bool CallerIsOurUser(sd_bus_message* call) {
  sd_bus_creds* raw = nullptr;
  if (sd_bus_query_sender_creds(call, SD_BUS_CREDS_EUID, &raw) < 0) return false;
  const SdBusCreds creds(raw);
  uid_t caller = 0;
  return sd_bus_creds_get_euid(creds.get(), &caller) >= 0 && caller == geteuid();
}

int ReplyFailed(sd_bus_message* call, const std::string& title, const std::string& description) {
  NSLog(StringWithFormat("Service request %@ failed: %@", {title, description}));
  return sd_bus_reply_method_errorf(call, kFailedError, "%s", description.c_str());
}

int SendReply(sd_bus_message* call, PasteboardTransport transport, const PasteboardContents& contents,
              const std::optional<std::string>& error_text) {
  const std::string text = error_text.value_or("");
  // Anything past the bus's limits would make the daemon drop this connection.
  if (transport == PasteboardTransport::kInline && !ReplyFitsInline(contents, text)) {
    return sd_bus_reply_method_errorf(call, kTooLargeError, "The answer is too large to send inline; ask with %s",
                                      kPerformFdMethod);
  }
  if (transport == PasteboardTransport::kFileDescriptors && contents.size() > kMaxDescriptorsPerMessage) {
    return sd_bus_reply_method_errorf(call, kTooLargeError, "The answer holds %zu types; one message carries at most %zu",
                                      contents.size(), kMaxDescriptorsPerMessage);
  }
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_return(call, &raw);
  if (r < 0) return r;
  const SdBusMessage reply(raw);
  if ((r = AppendPasteboard(reply.get(), transport, contents)) < 0) return r;
  if ((r = sd_bus_message_append(reply.get(), "bs", error_text.has_value(), text.c_str())) < 0) return r;
  return sd_bus_send(nullptr, reply.get(), nullptr);
}

// One request, start to end. Nothing may throw past here: sd-bus is C.
int HandleRequest(sd_bus_message* call, void* userdata, PasteboardTransport transport) {
  auto* registration = static_cast<Registration*>(userdata);
  if (!CallerIsOurUser(call)) {
    return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_ACCESS_DENIED, "Only user %u may use this service",
                                      static_cast<unsigned>(geteuid()));
  }
  const char* title = nullptr;
  PasteboardContents contents;
  int r = sd_bus_message_read_basic(call, 's', &title);
  if (r >= 0) r = ReadPasteboard(call, transport, &contents);
  if (r < 0) {
    return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_INVALID_ARGS, "Cannot read the request's pasteboard: %s",
                                      SdBusStrerror(r).c_str());
  }
  const plist::Dictionary* entry = FindServiceEntry(Bundle::mainBundle().infoDictionary(), title);
  if (entry == nullptr) {
    return sd_bus_reply_method_errorf(call, kNoSuchServiceError, "This service offers nothing titled \"%s\"", title);
  }
  if (StringForKey(*entry, kNSMessageKey) != kDoServiceWorkMessage) {
    return sd_bus_reply_method_errorf(call, kNoSuchServiceError, "The service \"%s\" is not delivered as doServiceWork",
                                      title);
  }
  // The user data always comes from our own declaration, never from the caller.
  const std::string user_data = ServiceEntryUserData(*entry).value_or("");
  Pasteboard pasteboard(std::move(contents));
  std::optional<std::string> error_text;
  try {
    registration->provider->doServiceWork(pasteboard, user_data, &error_text);
  } catch (const PlatformException& exception) {
    return ReplyFailed(call, title, exception.description());
  } catch (const std::exception& exception) {
    return ReplyFailed(call, title, exception.what());
  }
  return SendReply(call, transport, pasteboard.contents(), error_text);
}

int OnPerform(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return HandleRequest(call, userdata, PasteboardTransport::kInline);
}

int OnPerformFd(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return HandleRequest(call, userdata, PasteboardTransport::kFileDescriptors);
}

const sd_bus_vtable kServiceVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("Perform", "sa{say}", SD_BUS_PARAM(title) SD_BUS_PARAM(pasteboard), "a{say}bs",
                             SD_BUS_PARAM(pasteboard) SD_BUS_PARAM(failed) SD_BUS_PARAM(error), OnPerform, 0),
    SD_BUS_METHOD_WITH_NAMES("PerformFd", "sa{sh}", SD_BUS_PARAM(title) SD_BUS_PARAM(pasteboard), "a{sh}bs",
                             SD_BUS_PARAM(pasteboard) SD_BUS_PARAM(failed) SD_BUS_PARAM(error), OnPerformFd, 0),
    SD_BUS_VTABLE_END};

// The activation file for every port name of every installed bundle; where
// two bundles claim one port, the first in search order wins.
std::vector<ActivationEntry> InstalledActivationEntries() {
  std::vector<ActivationEntry> entries;
  std::set<std::string> bus_names;
  for (const InstalledService& service : InstalledServices()) {
    const std::optional<std::string> program = BundleExecutablePath(service);
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      const std::optional<std::string> port_name = ServiceEntryPortName(*entry);
      if (!port_name) continue;
      if (!program) {
        NSLog(StringWithFormat("The service bundle %@ has no executable in Contents/MacOS; the bus cannot start it",
                               {service.bundle_path}));
        break;
      }
      std::string bus_name = BusNameForPortName(*port_name);
      if (bus_names.insert(bus_name).second) entries.push_back({std::move(bus_name), *program});
    }
  }
  return entries;
}

void ReloadBusConfiguration(sd_bus* bus) {
  SdBusError error;
  const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "ReloadConfig", error.get(), nullptr, "");
  if (r < 0) {
    NSLog(StringWithFormat("Could not make the bus reload its service files: %@",
                           {error.isSet() ? error.message() : SdBusStrerror(r)}));
  }
}

}  // namespace

bool NSRegisterServicesProvider(ServicesProvider& provider, const std::optional<std::string>& port_name) {
  Registration& registration = CurrentRegistration();
  registration.end();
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
    NSLog(StringWithFormat("Could not register %@: the name is already owned by another process", {bus_name}));
    return false;
  }
  if (r < 0) {
    NSLog(StringWithFormat("Could not register %@: %@", {bus_name, SdBusStrerror(r)}));
    return false;
  }
  registration.bus = std::move(bus);
  registration.object = std::move(object);
  registration.provider = &provider;
  return true;
}

bool NSUpdateDynamicServices() {
  const ActivationSync sync = SyncActivationFiles(UserActivationFolder(), InstalledActivationEntries());
  const bool synced = sync.complete;
  // A reload makes the bus reread every configuration and service file; a
  // service starting up would keep its waiting request waiting for nothing.
  if (!sync.changed) return synced;
  Registration& registration = CurrentRegistration();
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
  Registration& registration = CurrentRegistration();
  while (registration.bus) {
    int r = sd_bus_process(registration.bus.get(), nullptr);
    if (r > 0) continue;
    if (r == 0) r = sd_bus_wait(registration.bus.get(), UINT64_MAX);
    if (r < 0 && r != -EINTR) {
      NSLog(StringWithFormat("The session bus connection ended: %@", {SdBusStrerror(r)}));
      registration.end();
    }
  }
}

}  // namespace vantrel

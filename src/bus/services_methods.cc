// The methods of a registered service: one request at a time, start to end.
// Nothing may throw past a method: sd-bus is C.
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "base/strings.h"
#include "bus/bus_name.h"
#include "bus/pasteboard_wire.h"
#include "bus/request_outcome.h"
#include "bus/requester_watch.h"
#include "platform/bundle_layout.h"
#include "bus/services_registration.h"
#include "bus/services_settings.h"
#include "platform/log.h"
#include "platform/platform_exception.h"

namespace vantrel {
namespace {

enum class Method { kPerform, kPerformFd, kRequest };

PasteboardTransport TransportOf(Method method) {
  return method == Method::kPerform ? PasteboardTransport::kInline : PasteboardTransport::kFileDescriptors;
}

// Each command run is a caller of its own; past this many, the verdicts
// kept are dropped and asked for again.
constexpr size_t kMaxCallersKnown = 256;

// The bus vouches for the caller's effective user id (taken from the socket
// when it connected), so nothing here depends on what the caller claims.
// Asking is a round trip to the bus, so each caller is asked about once.
bool CallerIsOurUser(sd_bus_message* call, Registration& registration) {
  const char* sender = sd_bus_message_get_sender(call);
  auto& known = registration.caller_is_our_user;
  if (sender != nullptr) {
    if (const auto verdict = known.find(sender); verdict != known.end()) return verdict->second;
  }
  sd_bus_creds* raw = nullptr;
  if (sd_bus_query_sender_creds(call, SD_BUS_CREDS_EUID, &raw) < 0) return false;
  const SdBusCreds creds(raw);
  uid_t caller = 0;
  // A failed question is no answer: it is asked again next time.
  if (sd_bus_creds_get_euid(creds.get(), &caller) < 0) return false;
  const bool ours = caller == geteuid();
  if (sender != nullptr) {
    if (known.size() >= kMaxCallersKnown) known.clear();
    known.emplace(sender, ours);
  }
  return ours;
}

int ReplyAccessDenied(sd_bus_message* call) {
  return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_ACCESS_DENIED, "Only user %u may use this service",
                                    static_cast<unsigned>(geteuid()));
}

int ReplyFailed(sd_bus_message* call, const std::string& title, const std::string& description) {
  NSLog(StringWithFormat("Service request %@ failed: %@", {title, description}));
  return sd_bus_reply_method_errorf(call, kFailedError, "%s", description.c_str());
}

// A request that cannot be read is answered, never let through half-read.
int ReplyUnreadable(sd_bus_message* call, int r, const PasteboardLimits& limits) {
  if (r == -E2BIG) {
    return sd_bus_reply_method_errorf(call, kTooLargeError,
                                      "The request is too large: a pasteboard holds at most %zu types and %zu bytes",
                                      limits.max_types, limits.max_bytes);
  }
  if (r == -EBADF) {
    return sd_bus_reply_method_errorf(call, kFailedError,
                                      "Cannot read the request: a pasteboard value must be a regular file or a memfd");
  }
  return sd_bus_reply_method_errorf(call, kFailedError, "Cannot read the request: %s", SdBusStrerror(r).c_str());
}

int SendReply(sd_bus_message* call, Method method, const PasteboardContents& contents, const RequestOutcome& outcome) {
  const PasteboardTransport transport = TransportOf(method);
  const std::string text = outcome.error.value_or("");
  // Anything past the bus's limits would make the daemon drop this connection.
  if (transport == PasteboardTransport::kInline && !ReplyFitsInline(contents, text)) {
    return sd_bus_reply_method_errorf(call, kTooLargeError, "The answer is too large to send inline; ask with %s",
                                      kRequestMethod);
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
  if (method == Method::kRequest) {
    r = AppendRequestOutcome(reply.get(), outcome);
  } else {
    r = sd_bus_message_append(reply.get(), "bs", outcome.error.has_value(), text.c_str());
  }
  if (r < 0) return r;
  return sd_bus_send(nullptr, reply.get(), nullptr);
}

// When the request must be given up: the requester's deadline, else the
// entry's NSTimeout; and whenever the requester leaves the bus.
void SetLimits(sd_bus_message* call, const RequestOptions& options, const plist::Dictionary& entry,
               RequestInHand* request) {
  std::optional<std::chrono::milliseconds> timeout = EntryTimeout(entry);
  if (options.timeout_ms) timeout = std::chrono::milliseconds(*options.timeout_ms);
  if (timeout) request->deadline = std::chrono::steady_clock::now() + *timeout;
  RequesterWatch& watch = RequesterWatch::Shared();
  const char* sender = sd_bus_message_get_sender(call);
  if (sender != nullptr && watch.watch(sender)) {
    request->requester_fd = watch.fd();
    request->requester_gone = [&watch] { return watch.gone(); };
  }
}

int Serve(sd_bus_message* call, void* userdata, Method method) {
  auto* registration = static_cast<Registration*>(userdata);
  if (!CallerIsOurUser(call, *registration)) return ReplyAccessDenied(call);
  registration->last_request = std::chrono::steady_clock::now();

  const plist::Dictionary& info = InfoForRequest(*registration);
  const PasteboardLimits limits{.max_bytes = MaxRequestBytes(info)};
  const char* title = nullptr;
  PasteboardContents contents;
  RequestOptions options;
  int r = sd_bus_message_read_basic(call, 's', &title);
  if (r >= 0) r = ReadPasteboard(call, TransportOf(method), limits, &contents);
  if (r >= 0 && method == Method::kRequest) r = ReadRequestOptions(call, &options);
  if (r < 0) return ReplyUnreadable(call, r, limits);

  const plist::Dictionary* entry = FindServiceEntry(info, title);
  if (entry == nullptr) {
    return sd_bus_reply_method_errorf(call, kNoSuchServiceError, "This service offers nothing titled \"%s\"", title);
  }
  if (StringForKey(*entry, kNSMessageKey) != kDoServiceWorkMessage) {
    return sd_bus_reply_method_errorf(call, kNoSuchServiceError, "The service \"%s\" is not delivered as doServiceWork",
                                      title);
  }
  // The user data always comes from our own declaration, never from the caller.
  const std::string user_data = ServiceEntryUserData(*entry).value_or("");
  RequestInHand request;
  SetLimits(call, options, *entry, &request);
  const ScopedRequestInHand in_hand(&request);
  const ScopedLogCapture capture(options.log ? &request.outcome.log : nullptr);
  Pasteboard pasteboard(std::move(contents));
  try {
    registration->provider->doServiceWork(pasteboard, user_data, &request.outcome.error);
  } catch (const PlatformException& exception) {
    return ReplyFailed(call, title, exception.description());
  } catch (const std::exception& exception) {
    return ReplyFailed(call, title, exception.what());
  }
  request.outcome.answered = pasteboard.changeCount() > 0;
  return SendReply(call, method, pasteboard.contents(), request.outcome);
}

int OnPerform(sd_bus_message* call, void* userdata, sd_bus_error*) { return Serve(call, userdata, Method::kPerform); }

int OnPerformFd(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return Serve(call, userdata, Method::kPerformFd);
}

int OnRequest(sd_bus_message* call, void* userdata, sd_bus_error*) { return Serve(call, userdata, Method::kRequest); }

// The run loop ends once this is answered, after the request in hand.
int OnQuit(sd_bus_message* call, void* userdata, sd_bus_error*) {
  auto* registration = static_cast<Registration*>(userdata);
  if (!CallerIsOurUser(call, *registration)) return ReplyAccessDenied(call);
  registration->quit_requested = true;
  NSLog("Asked to quit; ending once the requests already sent are answered");
  return sd_bus_reply_method_return(call, "");
}

}  // namespace

const sd_bus_vtable kServiceVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("Perform", "sa{say}", SD_BUS_PARAM(title) SD_BUS_PARAM(pasteboard), "a{say}bs",
                             SD_BUS_PARAM(pasteboard) SD_BUS_PARAM(failed) SD_BUS_PARAM(error), OnPerform, 0),
    SD_BUS_METHOD_WITH_NAMES("PerformFd", "sa{sh}", SD_BUS_PARAM(title) SD_BUS_PARAM(pasteboard), "a{sh}bs",
                             SD_BUS_PARAM(pasteboard) SD_BUS_PARAM(failed) SD_BUS_PARAM(error), OnPerformFd, 0),
    SD_BUS_METHOD_WITH_NAMES("Request", "sa{sh}a{sv}", SD_BUS_PARAM(title) SD_BUS_PARAM(pasteboard) SD_BUS_PARAM(options),
                             "a{sh}a{sv}", SD_BUS_PARAM(pasteboard) SD_BUS_PARAM(outcome), OnRequest, 0),
    SD_BUS_METHOD("Quit", "", "", OnQuit, 0),
    SD_BUS_VTABLE_END};

}  // namespace vantrel

// The methods of a registered service: one request at a time, start to end.
// Nothing may throw past a method: sd-bus is C.
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "base/strings.h"
#include "bus/bus_name.h"
#include "bus/pasteboard_wire.h"
#include "bus/request_context.h"
#include "bus/request_outcome_wire.h"
#include "bus/requester_watch.h"
#include "platform/bundle_layout.h"
#include "bus/services_registration.h"
#include "bus/services_settings.h"
#include "platform/log.h"
#include "platform/platform_exception.h"

namespace vantrel {
namespace {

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
  if (!sd_bus_message_get_expect_reply(call)) return 0;
  return sd_bus_reply_method_errorf(call, kFailedError, "%s", ReplaceInvalidUtf8(description).c_str());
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
  // A call sent with no reply expected gets none.
  if (!sd_bus_message_get_expect_reply(call)) return 0;
  const PasteboardTransport transport = TransportOf(method);
  const std::string text = ReplaceInvalidUtf8(outcome.error.value_or(""));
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

// What may stop the request besides its deadline: Quit, read from our own
// connection while the request runs, and, when an answer is awaited, the
// requester leaving the bus. One epoll set wakes for either.
class CancelSources {
 public:
  CancelSources(Registration& registration, sd_bus_message* call) : registration_(registration) {
    ready_ = UniqueFd(epoll_create1(EPOLL_CLOEXEC));
    if (!ready_ || !Add(sd_bus_get_fd(registration.bus.get()))) {
      ready_.reset();
      return;
    }
    // A call that expects no reply has no requester to watch: it runs to its end.
    const char* sender = sd_bus_message_get_sender(call);
    RequesterWatch& watch = RequesterWatch::Shared();
    if (sd_bus_message_get_expect_reply(call) && sender != nullptr && watch.Watch(sender) && Add(watch.fd())) {
      watch_ = &watch;
    }
  }

  RequestContext::Cancel Cancel() {
    if (!ready_) return {};
    return {ready_.get(), [this] { return Why(); }};
  }

 private:
  bool Add(int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(ready_.get(), EPOLL_CTL_ADD, fd, &event) == 0;
  }

  StopReason Why() {
    // Outside any bus callback: other calls are read and queued meanwhile.
    sd_bus* bus = registration_.bus.get();
    int r = 0;
    while (bus != nullptr && (r = sd_bus_process(bus, nullptr)) > 0) {
    }
    if (registration_.quit_requested) return StopReason::kQuit;
    if (watch_ != nullptr && watch_->Gone()) return StopReason::kRequesterLeft;
    return StopReason::kNone;
  }

  Registration& registration_;
  UniqueFd ready_;
  RequesterWatch* watch_ = nullptr;
};

// The request's deadline: the requester's, else the entry's NSTimeout; 0
// from either means none.
std::optional<std::chrono::steady_clock::time_point> DeadlineOf(const PendingRequest& request) {
  std::optional<std::chrono::milliseconds> timeout = request.entry_timeout;
  if (request.options.timeout_ms) timeout = std::chrono::milliseconds(*request.options.timeout_ms);
  if (!timeout || timeout->count() == 0) return std::nullopt;
  return std::chrono::steady_clock::now() + *timeout;
}

// A stopped request is a failure whichever method brought it, and its
// pasteboard is left as it came.
void ReportStop(StopReason reason, RequestOutcome& outcome) {
  if (reason == StopReason::kNone) return;
  outcome.answered = false;
  if (reason == StopReason::kDeadline) outcome.timed_out = true;
  if (!outcome.error) outcome.error = DescribeStop(reason);
  NSLog(DescribeStop(reason));
}

int Queue(sd_bus_message* call, void* userdata, Method method) {
  auto* registration = static_cast<Registration*>(userdata);
  if (!CallerIsOurUser(call, *registration)) return ReplyAccessDenied(call);
  registration->last_request = std::chrono::steady_clock::now();

  const plist::Dictionary& info = InfoForRequest(*registration);
  PendingRequest request;
  request.method = method;
  request.max_bytes = MaxRequestBytes(info);
  const PasteboardLimits limits{.max_bytes = request.max_bytes};
  const char* title = nullptr;
  int r = sd_bus_message_read_basic(call, 's', &title);
  if (r >= 0) r = ReadPasteboard(call, TransportOf(method), limits, &request.contents);
  if (r >= 0 && method == Method::kRequest) r = ReadRequestOptions(call, &request.options);
  if (r < 0) return ReplyUnreadable(call, r, limits);

  const plist::Dictionary* entry = FindServiceEntry(info, title);
  if (entry == nullptr) {
    return sd_bus_reply_method_errorf(call, kNoSuchServiceError, "This service offers nothing titled \"%s\"", title);
  }
  if (StringForKey(*entry, kNSMessageKey) != kDoServiceWorkMessage) {
    return sd_bus_reply_method_errorf(call, kNoSuchServiceError, "The service \"%s\" is not delivered as doServiceWork",
                                      title);
  }
  request.title = title;
  request.user_data = ServiceEntryUserData(*entry).value_or("");
  request.entry_timeout = EntryTimeout(*entry);
  request.call = SdBusMessage(sd_bus_message_ref(call));
  registration->pending.push_back(std::move(request));
  // Answered once it has been served.
  return 1;
}

int OnPerform(sd_bus_message* call, void* userdata, sd_bus_error*) { return Queue(call, userdata, Method::kPerform); }

int OnPerformFd(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return Queue(call, userdata, Method::kPerformFd);
}

int OnRequest(sd_bus_message* call, void* userdata, sd_bus_error*) { return Queue(call, userdata, Method::kRequest); }

// The request in hand is stopped, those queued are answered as stopped, and
// the run loop ends.
int OnQuit(sd_bus_message* call, void* userdata, sd_bus_error*) {
  auto* registration = static_cast<Registration*>(userdata);
  if (!CallerIsOurUser(call, *registration)) return ReplyAccessDenied(call);
  registration->quit_requested = true;
  NSLog("Asked to quit; stopping the request in hand and ending");
  return sd_bus_reply_method_return(call, "");
}

}  // namespace

void ServePending(Registration& registration) {
  PendingRequest request = std::move(registration.pending.front());
  registration.pending.pop_front();
  sd_bus_message* call = request.call.get();
  CancelSources sources(registration, call);
  const RequestContext::Reports reports = request.method != Method::kRequest ? RequestContext::Reports::kAnswerOnly
                                           : request.options.log            ? RequestContext::Reports::kOutcomeAndLog
                                                                            : RequestContext::Reports::kOutcome;
  RequestContext context(DeadlineOf(request), sources.Cancel(), reports, request.max_bytes);
  Pasteboard pasteboard(std::move(request.contents));
  StopReason stopped = StopReason::kQuit;
  if (!registration.quit_requested) {
    try {
      registration.provider->doServiceWork(pasteboard, request.user_data, &context.outcome().error, context);
    } catch (const PlatformException& exception) {
      registration.last_request = std::chrono::steady_clock::now();
      ReplyFailed(call, request.title, exception.description());
      return;
    } catch (const std::exception& exception) {
      registration.last_request = std::chrono::steady_clock::now();
      ReplyFailed(call, request.title, exception.what());
      return;
    }
    stopped = context.stopped();
  }
  RequestOutcome& outcome = context.outcome();
  outcome.answered = pasteboard.changeCount() > 0;
  ReportStop(stopped, outcome);
  if (RequestLog* log = context.log()) outcome.log = log->lines();
  // The idle time counts from the answer, not from the request's start.
  registration.last_request = std::chrono::steady_clock::now();
  const int r = SendReply(call, request.method, pasteboard.contents(), outcome);
  if (r < 0) NSLog(StringWithFormat("Could not answer %@: %@", {request.title, SdBusStrerror(r)}));
}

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

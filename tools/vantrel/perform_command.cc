#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>

#include "commands.h"
#include "delivery.h"
#include "perform.h"
#include "service_lookup.h"
#include "bus/bus_name.h"
#include "bus/pasteboard.h"
#include "bus/service_folders.h"
#include "bus/service_requests.h"
#include "platform/fd_io.h"

namespace vantrel::tool {
namespace {

constexpr OptionSpec kPerformOptions[] = {
    {.name = "--text", .value = "STRING", .help = "send STRING instead of what standard input holds",
     .group = kTextSourceGroup},
    kClipboardOption,
    kSelectionOption,
    kPasteOption,
    kPasteKeysOption,
    kPasteViaOption,
    {.name = "--timeout",
     .value = "SECONDS",
     .help = "stop the script when it runs longer; 0 for no limit (default: 30 with --selection, --clipboard or "
             "--paste, else the service's own)"},
    kNotifyOption,
    kNoNotifyOption,
    {.name = "--verbose", .help = "print the service's log lines of this request", .letter = "-v"},
};

// Text from the desktop, or an answer going to it, is a person waiting.
constexpr uint32_t kDesktopTimeoutMs = 30'000;

std::optional<Payload> InputText(const PerformOptions& options, InputProblem* problem) {
  if (options.text) return Payload(*options.text);
  return ReadInputPayload(options.delivery.source, problem);
}

int ReportUnserved(const RequestResult& result, const ServiceOffer& offer, const PerformOptions& options,
                   uint32_t progress) {
  switch (result.status) {
    case RequestStatus::kServed:
      return kExitOk;
    case RequestStatus::kNoSuchService:
      PrintError("the service in " + offer.bundle_path + " does not offer \"" + options.title + "\": " + result.message);
      return kExitUsage;
    case RequestStatus::kRefused:
      ReportFailure(*offer.title, result.message, std::nullopt, options.notify, progress);
      return kExitFailed;
    case RequestStatus::kUnreachable:
      break;
  }
  std::string reason = "cannot reach the service (" + BusNameForPortName(*offer.port_name) + "): " + result.message;
  if (result.message.find("ServiceUnknown") != std::string::npos) {
    reason += "\n  Is it registered? Its executable does that: run it with -VANTREL_REGISTER_SERVICE";
  }
  ReportFailure(*offer.title, reason, std::nullopt, options.notify, progress);
  return kExitUnreachable;
}

void PrintLog(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // Standard error is the last place to tell of anything.
  (void)WriteAll(2, text);
}

}  // namespace

std::optional<uint32_t> TimeoutMilliseconds(const std::string& seconds) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(seconds.c_str(), &end);
  if (errno != 0 || end == seconds.c_str() || *end != '\0' || !(value >= 0) || value * 1000 >= 4294967295.0) {
    return std::nullopt;
  }
  return value == 0 ? 0 : static_cast<uint32_t>(std::max(1.0, value * 1000));
}

int Perform(const PerformOptions& options, std::optional<Payload> text) {
  const std::optional<ServiceOffer> offer = FindServiceOrSuggest("perform", options.title);
  if (!offer) return kExitUsage;
  if (!offer->port_name) {
    PrintError(offer->bundle_path + "/Contents/Info.plist: the service \"" + *offer->title + "\" has no NSPortName");
    return kExitUnreachable;
  }

  Pasteboard pasteboard;
  // A service that takes no text gets none, and standard input is left unread.
  if (offer->takes_text) {
    InputProblem problem;
    if (!text) text = InputText(options, &problem);
    if (!text) {
      PrintError("perform: " + problem.reason);
      if (problem.nothing_selected) Notify(*offer->title, "Select some text first", "edit-select-all", options.notify);
      return kExitUsage;
    }
    // Moved, not copied: a selection may be many megabytes.
    std::map<std::string, Payload> contents;
    contents.emplace(kNSStringPboardType, std::move(*text));
    pasteboard = Pasteboard(std::move(contents));
  }

  Result<ServiceConnection> connection = ServiceConnection::Open();
  if (!connection) {
    ReportFailure(*offer->title, "cannot reach the service: no session bus: " + connection.error().Describe(),
                  std::nullopt, options.notify);
    return kExitUnreachable;
  }
  const bool desktop = FromTheDesktop(options.delivery);
  std::optional<uint32_t> timeout_ms = options.timeout_ms;
  if (!timeout_ms && desktop) timeout_ms = kDesktopTimeoutMs;
  const RequestOptions request_options{.timeout_ms = timeout_ms, .log = options.verbose};
  std::optional<RequestProgress> progress;
  if (desktop) progress.emplace(*offer->title, options.notify);
  const RequestResult result = connection->Request(*offer->port_name, *offer->title, pasteboard, request_options);
  const uint32_t still_running = progress ? progress->Finish() : 0;
  if (options.verbose) PrintLog(result.outcome.log);
  if (result.status != RequestStatus::kServed) return ReportUnserved(result, *offer, options, still_running);
  // A script the user cancelled is no failure: nothing to show but this line.
  if (result.outcome.error == kRequestCancelled) {
    PrintError(*offer->title + ": cancelled");
    return kExitFailed;
  }
  if (const std::optional<std::string> failure = FailureOf(result.outcome, offer->returns_text)) {
    ReportFailure(*offer->title, *failure, result.outcome.stderr_tail, options.notify, still_running);
    return kExitFailed;
  }

  // The answer is the returned text; anything that is not UTF-8 text is none.
  const auto returned = pasteboard.contents().find(kNSStringPboardType);
  int status = kExitOk;
  if (offer->returns_text && returned != pasteboard.contents().end()) {
    status = DeliverAnswer(returned->second, options.delivery, options.notify);
  }
  if (still_running != 0) Notify(*offer->title, "Done", "object-select-symbolic", options.notify, still_running);
  return status;
}

std::optional<PerformOptions> SharedPerformOptions(const Arguments& arguments, std::string* error) {
  PerformOptions options;
  std::optional<Delivery> delivery = DeliveryFrom(arguments, error);
  if (!delivery) return std::nullopt;
  options.delivery = *delivery;
  if (const std::optional<std::string> timeout = arguments.Value("--timeout")) {
    options.timeout_ms = TimeoutMilliseconds(*timeout);
    if (!options.timeout_ms) {
      *error = "--timeout needs a number of seconds (0 for no limit), not \"" + *timeout + "\"";
      return std::nullopt;
    }
  }
  if (arguments.Has(kNotifyOption.name)) options.notify = NotifyMode::kAlways;
  if (arguments.Has(kNoNotifyOption.name)) options.notify = NotifyMode::kNever;
  return options;
}

namespace {

int RunPerform(const Arguments& arguments) {
  std::string error;
  std::optional<PerformOptions> options = SharedPerformOptions(arguments, &error);
  if (!options) {
    PrintError("perform: " + error);
    return kExitUsage;
  }
  options->title = arguments.operands().front();
  options->text = arguments.Value("--text");
  options->verbose = arguments.Has("--verbose");
  return Perform(*options, std::nullopt);
}

}  // namespace

const CommandSpec kPerformCommand{
    .name = "perform",
    .summary = "send text to a service and print its answer",
    .operands = kTitleOperand,
    .options = kPerformOptions,
    .description =
        "Sends text to the installed service TITLE, starting it if it is not running,\n"
        "and writes the text it returns to standard output.\n",
    .epilogue =
        "Exit status: 0 done; 1 the request gave no proper answer (the service's\n"
        "error, a script that failed or ran out of time: the reason and the script's\n"
        "standard error are shown; an AppleScript the user cancelled says only\n"
        "\"cancelled\", with no notification); 2 bad arguments, no such service, or\n"
        "no text selected; 3 the service could not be reached. On failure the\n"
        "clipboard is left as it was.\n",
    .run = RunPerform,
};

}  // namespace vantrel::tool

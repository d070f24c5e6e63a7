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
#include "perform_failure.h"
#include "service_lookup.h"
#include "bus/bus_name.h"
#include "bus/pasteboard.h"
#include "bus/service_folders.h"
#include "bus/service_requests.h"
#include "platform/fd_io.h"

namespace vantrel::tool {
namespace {

constexpr int kNotifyGroup = 2;
constexpr OptionSpec kPerformOptions[] = {
    {.name = "--text", .value = "STRING", .help = "send STRING instead of what standard input holds",
     .group = kTextSourceGroup},
    kClipboardOption,
    kSelectionOption,
    kPasteOption,
    kPasteKeysOption,
    {.name = "--timeout", .value = "SECONDS", .help = "stop the script when it runs longer (default: no limit)"},
    {.name = "--notify", .help = "show a desktop notification when the request fails", .group = kNotifyGroup},
    {.name = "--no-notify",
     .help = "never show one (the default shows one when standard error is not a terminal, as from a hotkey or a menu)",
     .group = kNotifyGroup},
    {.name = "--verbose", .help = "print the service's log lines of this request", .letter = "-v"},
};

struct PerformOptions {
  std::string title;
  std::optional<std::string> text;
  Delivery delivery;
  std::optional<uint32_t> timeout_ms;
  NotifyMode notify = NotifyMode::kWithoutTerminal;
  bool verbose = false;
};

// Whole and fractional seconds, more than none and less than 49 days.
std::optional<uint32_t> Milliseconds(const std::string& seconds) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(seconds.c_str(), &end);
  if (errno != 0 || end == seconds.c_str() || *end != '\0' || !(value > 0) || value * 1000 >= 4294967295.0) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(std::max(1.0, value * 1000));
}

// nullopt after printing what is wrong.
std::optional<PerformOptions> OptionsFrom(const Arguments& arguments) {
  PerformOptions options;
  options.title = arguments.operands().front();
  options.text = arguments.Value("--text");
  if (const std::optional<std::string> timeout = arguments.Value("--timeout")) {
    options.timeout_ms = Milliseconds(*timeout);
    if (!options.timeout_ms) {
      PrintError("perform: --timeout needs a number of seconds above 0, not \"" + *timeout + "\"");
      return std::nullopt;
    }
  }
  if (arguments.Has("--notify")) options.notify = NotifyMode::kAlways;
  if (arguments.Has("--no-notify")) options.notify = NotifyMode::kNever;
  options.verbose = arguments.Has("--verbose");
  std::string error;
  std::optional<Delivery> delivery = DeliveryFrom(arguments, &error);
  if (!delivery) {
    PrintError("perform: " + error);
    return std::nullopt;
  }
  options.delivery = *delivery;
  return options;
}

std::optional<Payload> InputText(const PerformOptions& options, std::string* error) {
  if (options.text) return Payload(*options.text);
  return ReadInputPayload(options.delivery.source, error);
}

int ReportUnserved(const RequestResult& result, const ServiceOffer& offer, const PerformOptions& options) {
  switch (result.status) {
    case RequestStatus::kServed:
      return kExitOk;
    case RequestStatus::kNoSuchService:
      PrintError("the service in " + offer.bundle_path + " does not offer \"" + options.title + "\": " + result.message);
      return kExitUsage;
    case RequestStatus::kRefused:
      ReportFailure(options.title, result.message, std::nullopt, options.notify);
      return kExitFailed;
    case RequestStatus::kUnreachable:
      break;
  }
  std::string reason = "cannot reach the service (" + BusNameForPortName(*offer.port_name) + "): " + result.message;
  if (result.message.find("ServiceUnknown") != std::string::npos) {
    reason += "\n  Is it registered? Its executable does that: run it with -VANTREL_REGISTER_SERVICE";
  }
  ReportFailure(options.title, reason, std::nullopt, options.notify);
  return kExitUnreachable;
}

void PrintLog(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteAll(2, text);
}

int RunPerform(const Arguments& arguments) {
  const std::optional<PerformOptions> options = OptionsFrom(arguments);
  if (!options) return kExitUsage;

  const std::optional<ServiceOffer> offer = FindServiceOrSuggest("perform", options->title);
  if (!offer) return kExitUsage;
  if (!offer->port_name) {
    PrintError(offer->bundle_path + "/Contents/Info.plist: the service \"" + *offer->title + "\" has no NSPortName");
    return kExitUnreachable;
  }

  std::string error;
  Pasteboard pasteboard;
  // A service that takes no text gets none, and standard input is left unread.
  if (offer->takes_text) {
    std::optional<Payload> text = InputText(*options, &error);
    if (!text) {
      PrintError("perform: " + error);
      return kExitUsage;
    }
    // Moved, not copied: a selection may be many megabytes.
    std::map<std::string, Payload> contents;
    contents.emplace(kNSStringPboardType, std::move(*text));
    pasteboard = Pasteboard(std::move(contents));
  }

  std::optional<ServiceConnection> connection = ServiceConnection::Open(&error);
  if (!connection) {
    ReportFailure(*offer->title, "cannot reach the service: " + error, std::nullopt, options->notify);
    return kExitUnreachable;
  }
  const RequestOptions request_options{.timeout_ms = options->timeout_ms, .log = options->verbose};
  const RequestResult result = connection->request(*offer->port_name, *offer->title, pasteboard, request_options);
  if (options->verbose) PrintLog(result.outcome.log);
  if (result.status != RequestStatus::kServed) return ReportUnserved(result, *offer, *options);
  if (const std::optional<std::string> failure = FailureOf(result.outcome, offer->returns_text)) {
    ReportFailure(*offer->title, *failure, result.outcome.stderr_tail, options->notify);
    return kExitFailed;
  }

  // The answer is the returned text; anything that is not UTF-8 text is none.
  const auto returned = pasteboard.contents().find(kNSStringPboardType);
  if (!offer->returns_text || returned == pasteboard.contents().end()) return kExitOk;
  return DeliverAnswer(returned->second, options->delivery);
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
        "standard error are shown); 2 bad arguments or no such service; 3 the service\n"
        "could not be reached. On failure the clipboard is left as it was.\n",
    .run = RunPerform,
};

}  // namespace vantrel::tool

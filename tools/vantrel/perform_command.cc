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

constexpr char kPerformUsage[] =
    "Usage: vantrel perform TITLE [--text STRING | --clipboard | --selection]\n"
    "                             [--paste [--paste-keys KEYS] [--paste-via HOW]]\n"
    "                             [--timeout SECONDS] [--notify | --no-notify] [--verbose]\n"
    "\n"
    "Sends text to the installed service TITLE, starting it if it is not running,\n"
    "and writes the text it returns to standard output.\n"
    "\n"
    "  --text STRING      send STRING instead of what standard input holds\n"
    "  --clipboard        send the desktop clipboard's text, and put the answer back\n"
    "                     on the clipboard\n"
    "  --selection        send the selected text (the PRIMARY selection, or the\n"
    "                     focused field's selection on the accessibility bus)\n"
    "  --paste            put the answer in place of the selection in the focused\n"
    "                     window; the clipboard's text is put back afterwards\n"
    "  --paste-keys KEYS  the paste keystroke; without it ctrl+v, or the focused\n"
    "                     terminal's own (ctrl+shift+v, shift+Insert)\n"
    "  --paste-via HOW    keys (the clipboard and the paste keystroke),\n"
    "                     accessibility (the accessibility bus replaces the text),\n"
    "                     or auto, the default: keys where they can be sent\n"
    "  --timeout SECONDS  stop the script when it runs longer; 0 for no limit\n"
    "                     (default: 30 with --selection, --clipboard or --paste,\n"
    "                     else the service's own)\n"
    "  --notify           show desktop notifications (a failure, nothing selected,\n"
    "                     a request still running after 2 seconds)\n"
    "  --no-notify        never show one (the default shows them when standard\n"
    "                     error is not a terminal, as from a hotkey or a menu)\n"
    "  --verbose          print the service's log lines of this request\n"
    "\n"
    "Exit status: 0 done; 1 the request gave no proper answer (the service's\n"
    "error, a script that failed or ran out of time: the reason and the script's\n"
    "standard error are shown); 2 bad arguments, no such service, or no text\n"
    "selected; 3 the service could not be reached. On failure the clipboard is\n"
    "left as it was.\n";

// Text from the desktop, or an answer going to it, is a person waiting.
constexpr uint32_t kDesktopTimeoutMs = 30'000;

// nullopt after printing what is wrong (or the help, with `help` set).
std::optional<PerformOptions> ParseArguments(const std::vector<std::string>& arguments, bool* help) {
  PerformOptions options;
  std::optional<std::string> title;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    if (!options_ended && argument.starts_with("-") && argument != "-") {
      if (argument == "--") {
        options_ended = true;
      } else if (argument == "--help" || argument == "-h") {
        *help = true;
        return std::nullopt;
      } else if (const OptionTaken taken = TakeDeliveryOption(arguments, &i, &options.delivery, "perform");
                 taken != OptionTaken::kNotOurs) {
        if (taken == OptionTaken::kBad) return std::nullopt;
      } else if (argument == "--notify" || argument == "--no-notify") {
        options.notify = argument == "--notify" ? NotifyMode::kAlways : NotifyMode::kNever;
      } else if (argument == "--verbose" || argument == "-v") {
        options.verbose = true;
      } else if (argument == "--text" && has_value) {
        options.text = arguments[++i];
      } else if (argument.starts_with("--text=")) {
        options.text = argument.substr(7);
      } else if (argument == "--timeout" && has_value) {
        options.timeout_ms = TimeoutMilliseconds(arguments[++i]);
        if (!options.timeout_ms) {
          PrintError("perform: --timeout needs a number of seconds (0 for no limit), not \"" + arguments[i] + "\"");
          return std::nullopt;
        }
      } else {
        PrintError("perform: " + (argument == "--text" || argument == "--timeout" ? argument + " needs a value"
                                                                                  : "unknown option \"" + argument + "\""));
        return std::nullopt;
      }
    } else if (!title) {
      title = argument;
    } else {
      PrintError("perform: one TITLE only; \"" + argument + "\" is one too many (quote a title with blanks)");
      return std::nullopt;
    }
  }
  if (!title || title->empty()) {
    PrintError("perform: which service? Give its TITLE ('vantrel list' shows them)");
    return std::nullopt;
  }
  if (options.text && options.delivery.source != TextSource::kStandardInput) {
    PrintError("perform: --text excludes --clipboard and --selection");
    return std::nullopt;
  }
  if (!CheckDelivery(options.delivery, "perform")) return std::nullopt;
  options.title = *title;
  return options;
}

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
  WriteAll(2, text);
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

  std::string error;
  std::optional<ServiceConnection> connection = ServiceConnection::Open(&error);
  if (!connection) {
    ReportFailure(*offer->title, "cannot reach the service: " + error, std::nullopt, options.notify);
    return kExitUnreachable;
  }
  const bool desktop = FromTheDesktop(options.delivery);
  std::optional<uint32_t> timeout_ms = options.timeout_ms;
  if (!timeout_ms && desktop) timeout_ms = kDesktopTimeoutMs;
  const RequestOptions request_options{.timeout_ms = timeout_ms, .log = options.verbose};
  std::optional<RequestProgress> progress;
  if (desktop) progress.emplace(*offer->title, options.notify);
  const RequestResult result = connection->request(*offer->port_name, *offer->title, pasteboard, request_options);
  const uint32_t still_running = progress ? progress->Finish() : 0;
  if (options.verbose) PrintLog(result.outcome.log);
  if (result.status != RequestStatus::kServed) return ReportUnserved(result, *offer, options, still_running);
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

int RunPerform(const std::vector<std::string>& arguments) {
  bool help = false;
  const std::optional<PerformOptions> options = ParseArguments(arguments, &help);
  if (help) {
    std::fputs(kPerformUsage, stdout);
    return kExitOk;
  }
  if (!options) return kExitUsage;
  return Perform(*options, std::nullopt);
}

}  // namespace vantrel::tool

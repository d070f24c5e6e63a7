#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "commands.h"
#include "platform/clipboard.h"
#include "platform/fd_io.h"
#include "bus/bus_name.h"
#include "bus/pasteboard.h"
#include "bus/service_folders.h"
#include "bus/service_requests.h"
#include "base/strings.h"

namespace vantrel::tool {
namespace {

const std::string kClipboardNeeds =
    "no clipboard: --clipboard needs wl-paste and wl-copy (Wayland, WAYLAND_DISPLAY set) or xclip (X11, DISPLAY set)";

constexpr char kPerformUsage[] =
    "Usage: vantrel perform TITLE [--text STRING | --clipboard]\n"
    "\n"
    "Sends text to the installed service TITLE, starting it if it is not running,\n"
    "and writes the text it returns to standard output.\n"
    "\n"
    "  --text STRING   send STRING instead of what standard input holds\n"
    "  --clipboard     send the desktop clipboard's text, and put the answer back\n"
    "                  on the clipboard (wl-paste/wl-copy or xclip)\n"
    "\n"
    "Exit status: 0 done; 1 the service answered with an error (shown on standard\n"
    "error); 2 bad arguments or no such service; 3 the service could not be\n"
    "reached or failed.\n";

struct PerformOptions {
  std::string title;
  std::optional<std::string> text;
  bool clipboard = false;
};

// nullopt after printing what is wrong (or the help, with `help` set).
std::optional<PerformOptions> ParseArguments(const std::vector<std::string>& arguments, bool* help) {
  PerformOptions options;
  std::optional<std::string> title;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!options_ended && argument.starts_with("-") && argument != "-") {
      if (argument == "--") {
        options_ended = true;
      } else if (argument == "--help" || argument == "-h") {
        *help = true;
        return std::nullopt;
      } else if (argument == "--clipboard") {
        options.clipboard = true;
      } else if (argument == "--text" && i + 1 < arguments.size()) {
        options.text = arguments[++i];
      } else if (argument.starts_with("--text=")) {
        options.text = argument.substr(7);
      } else {
        PrintError("perform: " + (argument == "--text" ? "--text needs a STRING" : "unknown option \"" + argument + "\""));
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
  if (options.text && options.clipboard) {
    PrintError("perform: --text and --clipboard exclude each other");
    return std::nullopt;
  }
  options.title = *title;
  return options;
}

std::optional<std::string> ReadStandardInput(std::string* error) {
  std::string bytes;
  // A file's size is known: one allocation instead of a string regrown (and
  // copied) a dozen times on the way to many megabytes.
  struct stat status {};
  if (fstat(0, &status) == 0 && S_ISREG(status.st_mode)) bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot read standard input: ") + std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<std::string> InputText(const PerformOptions& options, std::string* error) {
  if (options.text) return options.text;
  if (options.clipboard) {
    std::optional<std::string> text = ReadClipboard(ClipboardSelection::kClipboard);
    if (!text) *error = kClipboardNeeds + ", and text on the clipboard";
    return text;
  }
  return ReadStandardInput(error);
}

int ReportFailure(const PerformResult& result, const ServiceOffer& offer, const std::string& title) {
  const std::string quoted = "\"" + title + "\"";
  switch (result.outcome) {
    case PerformOutcome::kPerformed:
      return kExitOk;
    case PerformOutcome::kServiceError:
      PrintError(title + ": " + result.message);
      return kExitServiceError;
    case PerformOutcome::kNoSuchService:
      PrintError("the service in " + offer.bundle_path + " does not offer " + quoted + ": " + result.message);
      return kExitUsage;
    case PerformOutcome::kUnreachable: {
      std::string message = "cannot reach the service " + quoted + " (" + BusNameForPortName(*offer.port_name) +
                            "): " + result.message;
      if (result.message.find("ServiceUnknown") != std::string::npos) {
        message += "\n  Is it registered? Its executable does that: run it with -VANTREL_REGISTER_SERVICE";
      }
      PrintError(message);
      return kExitUnreachable;
    }
    case PerformOutcome::kFailed:
      PrintError("the service " + quoted + " failed: " + result.message);
      return kExitUnreachable;
  }
  return kExitUnreachable;
}

}  // namespace

int RunPerform(const std::vector<std::string>& arguments) {
  bool help = false;
  const std::optional<PerformOptions> options = ParseArguments(arguments, &help);
  if (help) {
    std::fputs(kPerformUsage, stdout);
    return kExitOk;
  }
  if (!options) return kExitUsage;

  const std::optional<ServiceOffer> offer = FindInstalledServiceOffer(options->title);
  if (!offer) {
    PrintError("no installed service is titled \"" + options->title + "\" ('vantrel list' shows them)");
    return kExitUsage;
  }
  if (!offer->port_name) {
    PrintError(offer->bundle_path + "/Contents/Info.plist: the service \"" + options->title + "\" has no NSPortName");
    return kExitUnreachable;
  }

  std::string error;
  Pasteboard pasteboard;
  // A service that takes no text gets none, and standard input is left unread.
  if (offer->takes_text) {
    std::optional<std::string> text = InputText(*options, &error);
    if (!text) {
      PrintError("perform: " + error);
      return kExitUsage;
    }
    // Moved, not copied: a selection may be many megabytes.
    std::map<std::string, std::string> contents;
    contents.emplace(kNSStringPboardType, std::move(*text));
    pasteboard = Pasteboard(std::move(contents));
  }

  std::optional<ServiceConnection> connection = ServiceConnection::Open(&error);
  if (!connection) {
    PrintError("cannot reach the service \"" + options->title + "\": " + error);
    return kExitUnreachable;
  }
  const PerformResult result = connection->perform(*offer->port_name, options->title, pasteboard);
  if (result.outcome != PerformOutcome::kPerformed) return ReportFailure(result, *offer, options->title);

  // The answer is the returned text; anything that is not UTF-8 text is none.
  const auto returned = pasteboard.contents().find(kNSStringPboardType);
  if (!offer->returns_text || returned == pasteboard.contents().end() || !IsValidUtf8(returned->second)) return kExitOk;
  const std::string& answer = returned->second;
  if (options->clipboard) {
    if (!WriteClipboard(ClipboardSelection::kClipboard, answer)) {
      PrintError("perform: cannot write the clipboard; " + kClipboardNeeds);
      return kExitUnreachable;
    }
    return kExitOk;
  }
  if (!WriteAll(1, answer)) {
    PrintError(std::string("perform: cannot write the answer to standard output: ") + std::strerror(errno));
    return kExitUnreachable;
  }
  return kExitOk;
}

}  // namespace vantrel::tool

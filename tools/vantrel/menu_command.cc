// vantrel menu: the Services menu. One hotkey reaches every service: the
// services that fit the text at hand, in a list one picks from by typing.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "commands.h"
#include "delivery.h"
#include "menu_style.h"
#include "perform.h"
#include "bus/service_folders.h"
#include "platform/zenity.h"

extern char** environ;

namespace vantrel::tool {
namespace {

constexpr OptionSpec kMenuOptions[] = {
    kSelectionOption,
    kClipboardOption,
    kPasteOption,
    kPasteKeysOption,
    kPasteViaOption,
    {.name = "--timeout", .value = "SECONDS", .help = "stop the script when it runs longer; 0 for no limit (default: 30)"},
    kNotifyOption,
    kNoNotifyOption,
};

constexpr char kCannotRun[] = "  (cannot run: ";
constexpr char kWithText[] = "Perform a service on the text";
constexpr char kWithoutText[] = "No text: the services that take none";

struct Row {
  std::string title;
  std::string problem;  // empty when the service can run
  std::string shown;    // the row as the list shows it, and zenity prints it when picked
};

// A row is an argument of zenity's: one that begins with "-" would be read
// as an option, so it begins with an invisible word joiner instead.
constexpr char kWordJoiner[] = "\u2060";

std::string Shown(const std::string& title, const std::string& problem) {
  return (title.starts_with('-') ? kWordJoiner : "") + title + (problem.empty() ? "" : kCannotRun + problem + ")");
}

// Why the bundle's offer cannot be performed; empty when it can.
std::string ProblemOf(const ServiceOffer& offer) {
  if (!offer.port_name) return "no NSPortName in its Info.plist";
  const std::string macos = offer.bundle_path + "/Contents/MacOS";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(macos, error)) {
    if (entry.is_regular_file(error) && access(entry.path().c_str(), X_OK) == 0) return "";
  }
  return "no executable in " + macos;
}

// Each title once, the first bundle's as perform picks it, in the order of
// the alphabet whatever the case; the titles a row cannot show are left out.
std::vector<Row> FittingRows(bool have_text) {
  std::vector<Row> rows;
  std::set<std::string> seen;
  for (const ServiceOffer& offer : InstalledServiceOffers()) {
    if (!offer.title || offer.title->empty() || offer.title->find('\n') != std::string::npos) continue;
    if (offer.takes_text && !have_text) continue;
    if (!seen.insert(*offer.title).second) continue;
    const std::string problem = ProblemOf(offer);
    rows.push_back({*offer.title, problem, Shown(*offer.title, problem)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return strcasecmp(a.title.c_str(), b.title.c_str()) < 0;
  });
  return rows;
}

std::map<std::string, std::string> OurEnvironment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string line = *entry;
    const size_t equals = line.find('=');
    if (equals != std::string::npos) variables.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return variables;
}

// The row picked; nullopt when the list was closed without a pick or could
// not be shown (logged).
std::optional<std::string> PickRow(const std::vector<Row>& rows, bool have_text) {
  const std::optional<std::string> zenity = zenity::FindUsableZenity();
  if (!zenity) return std::nullopt;
  // As arguments the rows are all in the list before it shows, so that a
  // Return pressed at once finds them.
  std::vector<std::string> arguments{"--list",
                                     "--title=Services",
                                     std::string("--text=") + (have_text ? kWithText : kWithoutText),
                                     "--column=Service",
                                     "--hide-header",
                                     "--width=360",
                                     "--height=420"};
  for (const Row& row : rows) arguments.push_back(row.shown);
  const Result<MenuStyle> style = MenuStyle::Make();
  std::optional<std::map<std::string, std::string>> environment;
  if (!style) PrintError("warning: Return only runs a chosen row: " + style.error().Describe());
  if (style) {
    environment = OurEnvironment();
    (*environment)["XDG_CONFIG_HOME"] = style->ConfigHome();
  }
  std::optional<zenity::Window> window = zenity::Window::Open(*zenity, arguments, {}, environment);
  if (!window) return std::nullopt;
  std::optional<zenity::Exit> exit = window->WaitForExit(-1);
  if (!exit || exit->status != 0) return std::nullopt;
  std::string picked = exit->output;
  if (picked.ends_with('\n')) picked.pop_back();
  if (picked.empty()) return std::nullopt;
  return picked;
}

int RunMenu(const Arguments& arguments) {
  std::string error;
  std::optional<PerformOptions> options = SharedPerformOptions(arguments, &error);
  if (!options) {
    PrintError("menu: " + error);
    return kExitUsage;
  }
  // A person waits on the menu, so there is always a deadline.
  if (!options->timeout_ms) options->timeout_ms = 30'000;

  // Read once: what is performed is the text the list was made for, even
  // when the selection changes while the list is open. No text (an empty
  // selection, nothing on the clipboard) is not an error: the services that
  // take none still fit.
  InputProblem problem;
  const std::optional<std::string> text = ReadInputText(options->delivery.source, &problem);
  const bool have_text = text && !text->empty();
  const std::vector<Row> rows = FittingRows(have_text);
  if (rows.empty()) {
    if (have_text) {
      PrintError("menu: no service is installed ('vantrel create' makes one)");
    } else {
      PrintError("menu: there is no text, and every installed service takes some" +
                 (problem.reason.empty() ? std::string() : " (" + problem.reason + ")"));
      Notify("Services", "Select some text first", "edit-select-all", options->notify);
    }
    return kExitUsage;
  }
  const std::optional<std::string> picked = PickRow(rows, have_text);
  if (!picked) return kExitOk;
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.shown == *picked; });
  if (row == rows.end()) {
    PrintError("menu: the list gave back \"" + *picked + "\", which it was not given");
    return kExitUnreachable;
  }
  if (!row->problem.empty()) {
    PrintError("menu: \"" + row->title + "\" cannot run: " + row->problem);
    Notify(row->title, "This service cannot run: " + row->problem, "dialog-error", options->notify);
    return kExitUsage;
  }
  options->title = row->title;
  return Perform(*options, Payload(text.value_or("")));
}

}  // namespace

const CommandSpec kMenuCommand{
    .name = "menu",
    .summary = "pick a service for the selected text from a list",
    .operands = {},
    .options = kMenuOptions,
    .description =
        "Lists the installed services that fit the text at hand (all of them when\n"
        "there is text; without text only those that take none) and performs the\n"
        "one picked, as 'vantrel perform' does, on the text the list was made for.\n"
        "In the list, type the first letters of a title to go to it and press\n"
        "Return; Return at once performs the first. A service that cannot run is\n"
        "listed with the reason and is not performed.\n"
        "\n"
        "The text comes from standard input unless --selection or --clipboard is\n"
        "given. Picking nothing (Cancel, Escape) does nothing and exits 0.\n",
    .epilogue = {},
    .run = RunMenu,
};

}  // namespace vantrel::tool

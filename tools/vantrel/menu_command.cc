// vantrel menu: the Services menu. One hotkey reaches every service: the
// services that fit the text at hand, in a list one picks from by typing.
#include <unistd.h>

#include <cstdio>
#include <set>

#include "commands.h"
#include "delivery.h"
#include "bus/service_folders.h"
#include "platform/memfd.h"
#include "platform/zenity.h"

namespace vantrel::tool {
namespace {

constexpr OptionSpec kMenuOptions[] = {kSelectionOption, kClipboardOption, kPasteOption, kPasteKeysOption};

// Each title once, the first bundle's as perform picks it; the titles a row
// of the list cannot show are left out.
std::vector<std::string> FittingTitles(bool have_text) {
  std::vector<std::string> titles;
  std::set<std::string> seen;
  for (const ServiceOffer& offer : InstalledServiceOffers()) {
    if (!offer.title || offer.title->empty() || !offer.port_name) continue;
    if (offer.title->find('\n') != std::string::npos) continue;
    if (offer.takes_text && !have_text) continue;
    if (seen.insert(*offer.title).second) titles.push_back(*offer.title);
  }
  return titles;
}

// The title picked; nullopt when the list was closed without a pick or
// could not be shown (logged).
std::optional<std::string> PickTitle(const std::vector<std::string>& titles, bool have_text) {
  const std::optional<std::string> zenity = zenity::FindUsableZenity();
  if (!zenity) return std::nullopt;
  // The rows go on standard input: as arguments a title like "--help" would
  // be read as an option.
  std::string rows;
  for (const std::string& title : titles) rows += title + "\n";
  const std::string header = have_text ? "Perform a service on the text" : "No text: the services that take none";
  std::optional<zenity::Window> window = zenity::Window::Open(
      *zenity, {"--list", "--title=Services", "--text=" + header, "--column=Service", "--hide-header",
                "--width=360", "--height=420"},
      rows);
  if (!window) return std::nullopt;
  std::optional<zenity::Exit> exit = window->waitForExit(-1);
  if (!exit || exit->status != 0) return std::nullopt;
  std::string picked = exit->output;
  if (picked.ends_with('\n')) picked.pop_back();
  if (picked.empty()) return std::nullopt;
  return picked;
}

// Puts `text` where perform's standard input is, so that perform sends
// exactly what the menu was shown for.
bool ReplaceStandardInput(const std::string& text) {
  std::optional<UniqueFd> memfd = MakeSealedMemfd(text);
  return memfd && lseek(memfd->get(), 0, SEEK_SET) == 0 && dup2(memfd->get(), 0) == 0;
}

int RunMenu(const Arguments& arguments) {
  std::string error;
  const std::optional<Delivery> delivery = DeliveryFrom(arguments, &error);
  if (!delivery) {
    PrintError("menu: " + error);
    return kExitUsage;
  }

  // No text (an empty selection, nothing on the clipboard) is not an error:
  // the services that take none still fit.
  const std::optional<std::string> text = ReadInputText(delivery->source, &error);
  const bool have_text = text && !text->empty();
  const std::vector<std::string> titles = FittingTitles(have_text);
  if (titles.empty()) {
    PrintError(have_text ? "menu: no service is installed ('vantrel create' makes one)"
                         : "menu: there is no text, and every installed service takes some" +
                               (error.empty() ? std::string() : " (" + error + ")"));
    return kExitUsage;
  }
  const std::optional<std::string> title = PickTitle(titles, have_text);
  if (!title) return kExitOk;

  if (delivery->source == TextSource::kStandardInput && !ReplaceStandardInput(text.value_or(""))) {
    PrintError("menu: cannot pass the text on to the service");
    return kExitUnreachable;
  }
  std::vector<std::string> perform = DeliveryArguments(*delivery);
  perform.insert(perform.end(), {"--", *title});
  return RunCommand(kPerformCommand, perform);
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
        "one picked, as 'vantrel perform' does. In the list, type the first letters\n"
        "of a title to go to it and press Return.\n"
        "\n"
        "The text comes from standard input unless --selection or --clipboard is\n"
        "given. Picking nothing (Cancel, Escape) does nothing and exits 0.\n",
    .epilogue = {},
    .run = RunMenu,
};

}  // namespace vantrel::tool

#include <cstdio>

#include "commands.h"
#include "platform/fd_io.h"
#include "bus/service_folders.h"

namespace vantrel::tool {
namespace {

constexpr char kListUsage[] =
    "Usage: vantrel list\n"
    "\n"
    "Shows every installed service, one per line, in the order they are searched:\n"
    "title, port name, whether it takes text, whether it returns text, and its\n"
    "bundle, separated by tabs. Services are looked for in\n"
    "$XDG_DATA_HOME/vantrel/Services (~/.local/share/vantrel/Services), then in\n"
    "vantrel/Services under each folder of $XDG_DATA_DIRS.\n";

const char* YesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

int RunList(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      std::fputs(kListUsage, stdout);
      return kExitOk;
    }
    PrintError("list: unexpected argument \"" + argument + "\"");
    return kExitUsage;
  }
  std::string out = "TITLE\tPORT\tTAKES TEXT\tRETURNS TEXT\tBUNDLE\n";
  for (const ServiceOffer& offer : InstalledServiceOffers()) {
    out += offer.title.value_or("-") + '\t' + offer.port_name.value_or("-") + '\t' + YesNo(offer.takes_text) + '\t' +
           YesNo(offer.returns_text) + '\t' + offer.bundle_path + '\n';
  }
  if (!WriteAll(1, out)) {
    PrintError("list: cannot write to standard output");
    return kExitUnreachable;
  }
  return kExitOk;
}

}  // namespace vantrel::tool

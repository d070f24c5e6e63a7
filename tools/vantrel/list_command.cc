#include <cstdio>
#include <map>
#include <set>

#include "bus/bundle_layout.h"
#include "bus/service_folders.h"
#include "bus/service_requests.h"
#include "commands.h"
#include "platform/fd_io.h"
#include "platform/file_manager.h"

namespace vantrel::tool {
namespace {

constexpr char kListUsage[] =
    "Usage: vantrel list [--titles]\n"
    "\n"
    "Shows every installed service, one per line, in the order they are searched:\n"
    "title, port name, whether it takes text, whether it returns text, its bundle,\n"
    "whether it is running (its process id), and what is wrong with it, if\n"
    "anything, separated by tabs. Services are looked for in\n"
    "$XDG_DATA_HOME/vantrel/Services (~/.local/share/vantrel/Services), then in\n"
    "vantrel/Services under each folder of $XDG_DATA_DIRS.\n"
    "\n"
    "  --titles   print only the titles, one a line, without the heading\n";

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// What keeps the entry from working as it should; empty when nothing does.
std::string ProblemsOf(const InstalledService& service, const plist::Dictionary& entry,
                       const std::map<std::string, std::set<std::string>>& port_users) {
  std::string problems;
  const auto add = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
  const std::optional<std::string> port_name = ServiceEntryPortName(entry);
  if (!port_name) {
    add("no NSPortName");
  } else if (port_users.at(*port_name).size() > 1) {
    add("another bundle uses the port name " + *port_name + "; the bus starts the first one");
  }
  const std::optional<std::string> script = ServiceEntryUserData(entry);
  const std::string path = service.bundle_path + "/Contents/Resources/" + script.value_or("");
  bool is_directory = false;
  if (!script || !FileExistsAtPath(path, &is_directory) || is_directory) add("missing script " + path);
  return problems.empty() ? "-" : problems;
}

}  // namespace

int RunList(const std::vector<std::string>& arguments) {
  bool titles_only = false;
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      std::fputs(kListUsage, stdout);
      return kExitOk;
    }
    if (argument == "--titles") {
      titles_only = true;
      continue;
    }
    PrintError("list: unexpected argument \"" + argument + "\"");
    return kExitUsage;
  }
  std::vector<std::string> unreadable;
  const std::vector<InstalledService> services = InstalledServices(&unreadable);
  std::map<std::string, std::set<std::string>> port_users;  // port name -> bundles
  for (const InstalledService& service : services) {
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      if (const std::optional<std::string> port_name = ServiceEntryPortName(*entry)) port_users[*port_name].insert(service.bundle_path);
    }
  }
  // Without a bus nothing can be running; the list is still worth showing.
  std::string no_bus;
  std::optional<ServiceConnection> connection = ServiceConnection::Open(&no_bus);

  if (titles_only) {
    std::string titles;
    for (const InstalledService& service : services) {
      for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
        if (const std::optional<std::string> title = ServiceEntryTitle(*entry)) titles += *title + '\n';
      }
    }
    return WriteAll(1, titles) ? kExitOk : kExitUnreachable;
  }
  std::string out = "TITLE\tPORT\tTAKES TEXT\tRETURNS TEXT\tBUNDLE\tRUNNING\tPROBLEMS\n";
  for (const InstalledService& service : services) {
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      const std::optional<std::string> port_name = ServiceEntryPortName(*entry);
      const std::optional<pid_t> pid = connection && port_name ? connection->runningProcess(*port_name) : std::nullopt;
      out += ServiceEntryTitle(*entry).value_or("-") + '\t' + port_name.value_or("-") + '\t' +
             YesNo(ServiceEntryTakesText(*entry)) + '\t' +
             YesNo(ServiceEntryGivesText(*entry)) + '\t' + service.bundle_path + '\t' +
             (pid ? "pid " + std::to_string(*pid) : "no") + '\t' + ProblemsOf(service, *entry, port_users) + '\n';
    }
  }
  for (const std::string& bundle : unreadable) {
    out += "-\t-\t-\t-\t" + bundle + "\tno\tunreadable " + bundle + "/Contents/Info.plist\n";
  }
  if (!WriteAll(1, out)) {
    PrintError("list: cannot write to standard output");
    return kExitUnreachable;
  }
  return kExitOk;
}

}  // namespace vantrel::tool

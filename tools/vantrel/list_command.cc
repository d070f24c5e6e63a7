#include <cstdio>
#include <map>
#include <set>

#include "base/strings.h"
#include "bus/bus_name.h"
#include "bus/dbus_activation.h"
#include "bus/service_folders.h"
#include "bus/service_requests.h"
#include "commands.h"
#include "platform/bundle.h"
#include "platform/bundle_layout.h"
#include "platform/fd_io.h"
#include "platform/file_manager.h"
#include "platform/whole_file.h"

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

// The bundle whose executable `program` is: .../X.service/Contents/MacOS/exe.
std::string BundleOfProgram(const std::string& program) {
  return StringByDeletingLastPathComponent(StringByDeletingLastPathComponent(StringByDeletingLastPathComponent(program)));
}

// What the bus knows of each port: the program its activation file starts.
class ActivationFiles {
 public:
  // The program the bus starts for `port_name`; nullopt where it starts none.
  const std::optional<std::string>& ProgramFor(const std::string& port_name) {
    const auto [known, added] = programs_.try_emplace(port_name);
    if (added) known->second = ActivationProgramFor(folder_, BusNameForPortName(port_name));
    return known->second;
  }

 private:
  const std::string folder_ = UserActivationFolder();
  std::map<std::string, std::optional<std::string>> programs_;
};

// What keeps the bundle's copy of `script_name` from running, if anything.
std::optional<std::string> ScriptProblem(const std::string& bundle, const std::optional<std::string>& script_name) {
  if (!script_name) return "no script named (NSUserData)";
  if (const std::optional<std::string> why = ResourceScriptLeavesBundle(bundle, *script_name)) {
    return "the script " + *script_name + " is refused: " + *why;
  }
  const std::string path = ResourceScriptPath(bundle, *script_name);
  if (!FileExistsAtPath(path)) return "missing script " + path;
  if (const std::optional<std::string> kind = NonRegularKind(path)) return "the script " + path + " is " + *kind + ", not a regular file";
  return std::nullopt;
}

// What keeps the entry from working as it should; empty when nothing does.
std::string ProblemsOf(const InstalledService& service, const plist::Dictionary& entry,
                       const std::map<std::string, std::set<std::string>>& port_users, ActivationFiles& activation) {
  std::string problems;
  const auto add = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
  const std::optional<std::string> port_name = ServiceEntryPortName(entry);
  const std::optional<std::string> registered = StringForKey(service.info, kPortNameKey);
  if (!IsValidUtf8(service.bundle_path)) add("its path is not UTF-8, and the bus cannot start a service from there");
  if (!port_name) {
    add("no NSPortName");
  } else if (port_name != registered) {
    add("its port name " + *port_name + " is not the one the bundle registers (ServiceSkeletonPortName " +
        registered.value_or("missing") + "), so the bus cannot start it");
  } else {
    const std::optional<std::string>& program = activation.ProgramFor(*port_name);
    const std::set<std::string>& users = port_users.at(*port_name);
    if (users.size() > 1) {
      std::string others;
      for (const std::string& other : users) {
        if (other != service.bundle_path) others += (others.empty() ? "" : ", ") + other;
      }
      add("the port name " + *port_name + " is shared with " + others + "; the bus starts " +
          (program ? BundleOfProgram(*program) : std::string("none of them")));
    } else if (!program) {
      add("no activation file: the bus cannot start it (run its Contents/MacOS program with " +
          std::string(kRegisterServiceSwitch) + ")");
    } else if (BundleOfProgram(*program) != service.bundle_path) {
      add("its activation file starts " + *program + " instead");
    }
  }
  if (const std::optional<std::string> script = ScriptProblem(service.bundle_path, ServiceEntryUserData(entry))) {
    add(*script);
  }
  return problems.empty() ? "-" : problems;
}

// Why an Info.plist that exists does not read.
std::string UnreadableInfo(const std::string& bundle) {
  const std::string path = InfoPlistPath(bundle);
  if (const std::optional<std::string> kind = NonRegularKind(path)) return path + " is " + *kind + ", not a regular file";
  return "unreadable " + path;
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
  // The ports each bundle claims: those it registers and its entries name.
  std::map<std::string, std::set<std::string>> port_users;  // port name -> bundles
  for (const InstalledService& service : services) {
    if (const std::optional<std::string> registered = StringForKey(service.info, kPortNameKey)) {
      port_users[*registered].insert(service.bundle_path);
    }
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      if (const std::optional<std::string> port_name = ServiceEntryPortName(*entry)) port_users[*port_name].insert(service.bundle_path);
    }
  }
  ActivationFiles activation;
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
             (pid ? "pid " + std::to_string(*pid) : "no") + '\t' + ProblemsOf(service, *entry, port_users, activation) + '\n';
    }
  }
  for (const std::string& bundle : unreadable) {
    out += "-\t-\t-\t-\t" + bundle + "\tno\t" + UnreadableInfo(bundle) + "\n";
  }
  if (!WriteAll(1, out)) {
    PrintError("list: cannot write to standard output");
    return kExitUnreachable;
  }
  return kExitOk;
}

}  // namespace vantrel::tool

#include <unistd.h>

#include <cstdlib>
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

constexpr OptionSpec kListOptions[] = {
    {.name = "--titles", .help = "print only the titles, one a line, without the heading"},
};

constexpr char kNoServices[] =
    "No service is installed. Make one from a script with\n"
    "  vantrel create SCRIPT --title TITLE\n"
    "('vantrel create --help' tells more).\n";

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

using Row = std::vector<std::string>;

// Columns a terminal gives `text`: one a character, counting each UTF-8
// sequence once.
size_t Columns(const std::string& text) {
  size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// For a person: columns padded to line up, the last one left as it is.
std::string Aligned(const std::vector<Row>& rows) {
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const Row& row : rows) {
    for (size_t i = 0; i + 1 < row.size(); ++i) widths[i] = std::max(widths[i], Columns(row[i]));
  }
  std::string text;
  for (const Row& row : rows) {
    for (size_t i = 0; i + 1 < row.size(); ++i) text += row[i] + std::string(widths[i] - Columns(row[i]) + 2, ' ');
    text += row.back() + "\n";
  }
  return text;
}

// For a program: tab-separated values.
std::string Separated(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) text += row[i] + (i + 1 < row.size() ? "\t" : "\n");
  }
  return text;
}

// `path` with the home folder written "~", as a person reads it.
std::string ShortPath(const std::string& path, const std::string& home) {
  if (home.empty() || home == "/" || !path.starts_with(home + "/")) return path;
  return "~" + path.substr(home.size());
}

int RunList(const Arguments& arguments) {
  std::vector<std::string> unreadable;
  const std::vector<InstalledService> services = InstalledServices(&unreadable);
  if (arguments.Has("--titles")) {
    std::string titles;
    for (const InstalledService& service : services) {
      for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
        if (const std::optional<std::string> title = ServiceEntryTitle(*entry)) titles += *title + '\n';
      }
    }
    return WriteAll(1, titles).ok() ? kExitOk : kExitUnreachable;
  }

  const bool for_a_person = isatty(1) == 1;
  const char* home_variable = std::getenv("HOME");
  const std::string home = for_a_person && home_variable != nullptr ? home_variable : "";
  // The ports each bundle claims: those it registers and its entries name.
  std::map<std::string, std::set<std::string>> port_users;  // port name -> bundles
  for (const InstalledService& service : services) {
    if (const std::optional<std::string> registered = StringForKey(service.info, kPortNameKey)) {
      port_users[*registered].insert(service.bundle_path);
    }
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      if (const std::optional<std::string> port_name = ServiceEntryPortName(*entry)) {
        port_users[*port_name].insert(service.bundle_path);
      }
    }
  }
  ActivationFiles activation;
  // Without a bus nothing can be running; the list is still worth showing.
  Result<ServiceConnection> connection = ServiceConnection::Open();

  std::vector<Row> rows = {{"TITLE", "PORT", "TAKES TEXT", "RETURNS TEXT", "BUNDLE", "RUNNING", "PROBLEMS"}};
  for (const InstalledService& service : services) {
    for (const plist::Dictionary* entry : ServiceEntries(service.info)) {
      const std::optional<std::string> port_name = ServiceEntryPortName(*entry);
      const std::optional<pid_t> pid = connection && port_name ? connection->RunningProcess(*port_name) : std::nullopt;
      rows.push_back({ServiceEntryTitle(*entry).value_or("-"), port_name.value_or("-"),
                      YesNo(ServiceEntryTakesText(*entry)), YesNo(ServiceEntryGivesText(*entry)),
                      ShortPath(service.bundle_path, home), pid ? "pid " + std::to_string(*pid) : "no",
                      ProblemsOf(service, *entry, port_users, activation)});
    }
  }
  for (const std::string& bundle : unreadable) {
    rows.push_back({"-", "-", "-", "-", ShortPath(bundle, home), "no", UnreadableInfo(bundle)});
  }
  // An empty list says how to fill it; a program still gets its heading.
  const bool empty = rows.size() == 1;
  if (empty && !for_a_person) PrintError("list: no service is installed; 'vantrel create SCRIPT' makes one");
  const std::string listed = empty && for_a_person ? kNoServices : for_a_person ? Aligned(rows) : Separated(rows);
  if (const Status written = WriteAll(1, listed); !written) {
    PrintError("list: cannot write to standard output: " + written.error().Describe());
    return kExitUnreachable;
  }
  return kExitOk;
}

}  // namespace

const CommandSpec kListCommand{
    .name = "list",
    .summary = "show every installed service",
    .operands = {},
    .options = kListOptions,
    .description =
        "Shows every installed service, one per line, in the order they are searched:\n"
        "title, port name, whether it takes text, whether it returns text, its bundle,\n"
        "whether it is running (its process id), and what is wrong with it, if\n"
        "anything. On a terminal the columns line up and the home folder is shown\n"
        "as ~; otherwise they are separated by tabs, for programs.\n"
        "\n"
        "Services are looked for in $XDG_DATA_HOME/vantrel/Services\n"
        "(~/.local/share/vantrel/Services), then in vantrel/Services under each\n"
        "folder of $XDG_DATA_DIRS.\n",
    .epilogue = {},
    .run = RunList,
};

}  // namespace vantrel::tool

// vantrel: the requester's side of the desktop text services. Lists the
// installed services, sends one the selected text, and makes new ones.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace {

constexpr char kUsage[] =
    "Usage: vantrel COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  list                 show every installed service\n"
    "  perform TITLE        send text to the service TITLE and print its answer\n"
    "  create SCRIPT        make a service from SCRIPT\n"
    "  update TITLE         copy the service's script in again and restart it\n"
    "  restart TITLE        stop the service; the next request starts it afresh\n"
    "  remove TITLE         stop the service and remove its bundle\n"
    "  log TITLE            show the service's recent log lines\n"
    "  menu                 pick a service for the selected text from a list\n"
    "  hotkey add KEYS CMD  bind a GNOME keyboard shortcut to a command\n"
    "\n"
    "  --version            print the version\n"
    "\n"
    "Run 'vantrel COMMAND --help' for the options of a command.\n";

}  // namespace

namespace vantrel::tool {

void PrintError(const std::string& message) { std::fprintf(stderr, "vantrel: %s\n", message.c_str()); }

}  // namespace vantrel::tool

int main(int argc, char** argv) {
  using namespace vantrel::tool;
  // A clipboard tool that quits early must not take the command down with it.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string& command = arguments.front();
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::puts("vantrel " VANTREL_VERSION);
    return kExitOk;
  }
  if (command == "list") return RunList(rest);
  if (command == "perform") return RunPerform(rest);
  if (command == "create") return RunCreate(rest);
  if (command == "log") return RunLog(rest);
  if (command == "remove") return RunRemove(rest);
  if (command == "update") return RunUpdate(rest);
  if (command == "restart") return RunRestart(rest);
  if (command == "menu") return RunMenu(rest);
  if (command == "hotkey") return RunHotkey(rest);
  PrintError("unknown command \"" + command + "\"; try 'vantrel --help'");
  return kExitUsage;
}

// vantrel: the requester's side of the desktop text services. Lists the
// installed services, sends one the selected text, and makes new ones.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"

namespace vantrel::tool {
namespace {

// In the order `vantrel --help` shows them.
constexpr const CommandSpec* kCommands[] = {
    &kListCommand,    &kPerformCommand, &kMenuCommand, &kCreateCommand,    &kUpdateCommand,
    &kRestartCommand, &kRemoveCommand,  &kLogCommand,  &kHotkeyAddCommand, &kHotkeyRemoveCommand,
};

}  // namespace

void PrintError(const std::string& message) { std::fprintf(stderr, "vantrel: %s\n", message.c_str()); }

}  // namespace vantrel::tool

int main(int argc, char** argv) {
  // A clipboard tool that quits early must not take the command down with it.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> words(argv + 1, argv + argc);
  return vantrel::tool::RunCommandLine(vantrel::tool::kCommands, words);
}

// The commands of `vantrel`, each a row of its command table, and the exit
// codes they share.
#pragma once

#include <string>

#include "command_line.h"

namespace vantrel::tool {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,        // the request gave no proper answer
  kExitUsage = 2,         // bad arguments, or no such service
  kExitUnreachable = 3,   // the service could not be reached
};

extern const CommandSpec kListCommand;
extern const CommandSpec kPerformCommand;
extern const CommandSpec kMenuCommand;
extern const CommandSpec kCreateCommand;
extern const CommandSpec kUpdateCommand;
extern const CommandSpec kRestartCommand;
extern const CommandSpec kRemoveCommand;
extern const CommandSpec kLogCommand;
extern const CommandSpec kHotkeyAddCommand;
extern const CommandSpec kHotkeyRemoveCommand;

// The one operand of the commands that act on an installed service.
inline constexpr OperandSpec kTitleOperand[] = {
    {.name = "TITLE",
     .kind = ValueKind::kTitle,
     .missing = "which service? Give its TITLE ('vantrel list' shows them)"},
};

// Writes "vantrel: <message>" and a newline to standard error.
void PrintError(const std::string& message);

}  // namespace vantrel::tool

// The subcommands of `vantrel` and the exit codes they share.
#pragma once

#include <string>
#include <vector>

namespace vantrel::tool {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,        // the request gave no proper answer
  kExitUsage = 2,         // bad arguments, or no such service
  kExitUnreachable = 3,   // the service could not be reached
};

// Each takes the arguments after the subcommand's name.
int RunList(const std::vector<std::string>& arguments);
int RunPerform(const std::vector<std::string>& arguments);
int RunCreate(const std::vector<std::string>& arguments);
int RunLog(const std::vector<std::string>& arguments);
int RunRemove(const std::vector<std::string>& arguments);
int RunUpdate(const std::vector<std::string>& arguments);
int RunRestart(const std::vector<std::string>& arguments);
int RunMenu(const std::vector<std::string>& arguments);
int RunHotkey(const std::vector<std::string>& arguments);

// Writes "vantrel: <message>" and a newline to standard error.
void PrintError(const std::string& message);

}  // namespace vantrel::tool

// The help texts of `vantrel`, made from its command table: what --help
// prints, and through it the man page.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "command_line.h"

namespace vantrel::tool {

// `vantrel COMMAND --help`: the usage line, the description, every option.
std::string CommandHelp(const CommandSpec& command);

// `vantrel GROUP --help`: the help of each of the group's subcommands.
std::string GroupHelp(const std::vector<const CommandSpec*>& group);

// `vantrel --help`: every command and subcommand, one a line.
std::string ProgramHelp(std::span<const CommandSpec* const> table);

}  // namespace vantrel::tool

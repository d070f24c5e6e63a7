#include "command_help.h"

#include <algorithm>

namespace vantrel::tool {
namespace {

constexpr size_t kWidth = 80;
// Where an option's or a command's help begins at the most; a longer name
// puts its help on the next line.
constexpr size_t kWidestName = 30;

std::string OptionForm(const OptionSpec& option) {
  return std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
}

// The usage's pieces after the command's name: each operand, and each option
// bracketed with the options of its group and those that need it.
std::vector<std::string> UsagePieces(const CommandSpec& command) {
  std::vector<std::string> operands;
  for (const OperandSpec& operand : command.operands) operands.emplace_back(operand.name);
  std::vector<std::string> options;
  const std::span<const OptionSpec> all = command.options;
  for (size_t i = 0; i < all.size();) {
    const OptionSpec& head = all[i++];
    std::string piece = "[" + OptionForm(head);
    while (i < all.size() && head.group != 0 && all[i].group == head.group) piece += " | " + OptionForm(all[i++]);
    while (i < all.size() && all[i].needs == head.name) piece += " [" + OptionForm(all[i++]) + "]";
    options.push_back(piece + "]");
  }
  // Options after a rest operand would be taken as its words.
  const bool rest = !command.operands.empty() && command.operands.back().rest;
  std::vector<std::string> pieces = rest ? options : operands;
  const std::vector<std::string>& then = rest ? operands : options;
  pieces.insert(pieces.end(), then.begin(), then.end());
  return pieces;
}

// `text` filled into lines of at most kWidth - 1 columns that begin at
// column `indent`, the first of them already begun there.
std::string Filled(std::string_view text, size_t indent) {
  std::string filled;
  size_t length = indent;
  while (!text.empty()) {
    const size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (length > indent && length + 1 + word.size() > kWidth - 1) {
      filled += "\n" + std::string(indent, ' ');
      length = indent;
    }
    if (length > indent) {
      filled += ' ';
      ++length;
    }
    filled += word;
    length += word.size();
  }
  return filled;
}

// Two columns: each name, then its help from one column on.
std::string Columns(const std::vector<std::pair<std::string, std::string_view>>& rows) {
  size_t column = 0;
  for (const auto& [name, help] : rows) {
    if (name.size() + 4 <= kWidestName) column = std::max(column, name.size() + 4);
  }
  if (column == 0) column = kWidestName;
  std::string text;
  for (const auto& [name, help] : rows) {
    text += "  " + name;
    if (name.size() + 4 > column) {
      text += "\n" + std::string(column, ' ');
    } else {
      text += std::string(column - name.size() - 2, ' ');
    }
    text += Filled(help, column) + "\n";
  }
  return text;
}

std::string UsageLine(const CommandSpec& command) {
  std::string line = "Usage: vantrel " + std::string(command.name);
  const size_t indent = line.size() + 1;
  size_t length = line.size();
  for (const std::string& piece : UsagePieces(command)) {
    if (length + 1 + piece.size() > kWidth - 1 && length > indent) {
      line += "\n" + std::string(indent - 1, ' ');
      length = indent - 1;
    }
    line += " " + piece;
    length += 1 + piece.size();
  }
  return line + "\n";
}

}  // namespace

std::string CommandHelp(const CommandSpec& command) {
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const OptionSpec& option : command.options) {
    rows.emplace_back((option.letter.empty() ? "    " : std::string(option.letter) + ", ") + OptionForm(option),
                      option.help);
  }
  rows.emplace_back("-h, --help", "show this help");
  std::string help = UsageLine(command) + "\n" + std::string(command.description) + "\n" + Columns(rows);
  if (!command.epilogue.empty()) help += "\n" + std::string(command.epilogue);
  return help;
}

std::string GroupHelp(const std::vector<const CommandSpec*>& group) {
  std::string help;
  for (const CommandSpec* command : group) help += (help.empty() ? "" : "\n") + CommandHelp(*command);
  return help;
}

std::string ProgramHelp(std::span<const CommandSpec* const> table) {
  std::vector<std::pair<std::string, std::string_view>> commands;
  for (const CommandSpec* command : table) {
    std::string name(command->name);
    for (const OperandSpec& operand : command->operands) name += " " + std::string(operand.name);
    commands.emplace_back(name, command->summary);
  }
  const std::vector<std::pair<std::string, std::string_view>> options = {
      {"--version", "print the version"},
      {"-h, --help", "show this help; 'vantrel COMMAND --help' (or 'vantrel help COMMAND') shows a command's options"},
      {"--complete WORD...", "the words a shell may put in place of the last WORD (what the completion scripts ask)"},
  };
  return "Usage: vantrel COMMAND [ARGUMENTS]\n"
         "\n"
         "Lists, performs, makes and removes the desktop text services of this user.\n"
         "\n"
         "Commands:\n" +
         Columns(commands) + "\nOptions:\n" + Columns(options) +
         "\nA service bundle's files and Info.plist keys: 'man 5 vantrel-service'.\n";
}

}  // namespace vantrel::tool

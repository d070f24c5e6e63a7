#include "command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "command_help.h"
#include "commands.h"
#include "completion_words.h"

namespace vantrel::tool {
namespace {

bool IsHelp(std::string_view word) { return word == "--help" || word == "-h"; }

std::string_view FirstWord(std::string_view name) { return name.substr(0, name.find(' ')); }

Parsed Refused(std::string error) {
  return Parsed{.arguments = std::nullopt, .help = false, .error = std::move(error)};
}

// What only the whole command line shows: operands missing or too many,
// options that exclude one another or need another.
std::optional<std::string> Mismatch(const CommandSpec& command, const Arguments& arguments) {
  const std::vector<std::string>& operands = arguments.operands();
  const std::span<const OperandSpec> expected = command.operands;
  const bool has_rest = !expected.empty() && expected.back().rest;
  if (operands.size() > expected.size() && !has_rest) {
    const std::string extra = operands[expected.size()];
    if (expected.size() != 1) return "unexpected argument \"" + extra + "\"";
    return "one " + std::string(expected[0].name) + " only; \"" + extra + "\" is one too many" +
           (expected[0].kind == ValueKind::kTitle ? " (quote a title with blanks)" : "");
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i >= operands.size() || operands[i].empty()) return std::string(expected[i].missing);
  }
  for (const OptionSpec& option : command.options) {
    if (!arguments.Has(option.name)) continue;
    if (!option.needs.empty() && !arguments.Has(option.needs)) {
      return std::string(option.name) + " goes with " + std::string(option.needs);
    }
    for (const OptionSpec& other : command.options) {
      if (&other != &option && option.group != 0 && other.group == option.group && arguments.Has(other.name)) {
        return std::string(option.name) + " and " + std::string(other.name) + " exclude each other";
      }
    }
  }
  return std::nullopt;
}

// "a, b or c".
std::string Alternatives(const std::vector<std::string_view>& choices) {
  std::string text;
  for (size_t i = 0; i < choices.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string(choices[i]);
  }
  return text;
}

}  // namespace

std::vector<std::string_view> Choices(const OptionSpec& option) {
  std::vector<std::string_view> choices;
  for (std::string_view rest = option.choices; !rest.empty();) {
    const size_t end = std::min(rest.find(' '), rest.size());
    if (end > 0) choices.push_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return choices;
}

Arguments::Arguments(const CommandSpec& command, std::vector<std::pair<std::string_view, std::string>> given,
                     std::vector<std::string> operands)
    : command_(&command), given_(std::move(given)), operands_(std::move(operands)) {}

void Arguments::CheckKnown(std::string_view option) const {
  if (FindOption(*command_, option) != nullptr) return;
  std::fprintf(stderr, "vantrel: the command %.*s has no option %.*s\n", static_cast<int>(command_->name.size()),
               command_->name.data(), static_cast<int>(option.size()), option.data());
  std::abort();
}

bool Arguments::Has(std::string_view option) const { return Value(option).has_value(); }

std::optional<std::string> Arguments::Value(std::string_view option) const {
  CheckKnown(option);
  for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
    if (it->first == option) return it->second;
  }
  return std::nullopt;
}

const OptionSpec* FindOption(const CommandSpec& command, std::string_view word) {
  const std::string_view name = word.starts_with("--") ? word.substr(0, word.find('=')) : word;
  for (const OptionSpec& option : command.options) {
    if (option.name == name || (!option.letter.empty() && option.letter == name)) return &option;
  }
  return nullptr;
}

bool RestBegun(const CommandSpec& command, size_t operands_taken) {
  return !command.operands.empty() && command.operands.back().rest && operands_taken >= command.operands.size();
}

std::vector<const CommandSpec*> CommandsNamed(std::span<const CommandSpec* const> table, std::string_view name) {
  std::vector<const CommandSpec*> named;
  for (const CommandSpec* command : table) {
    if (FirstWord(command->name) == name) named.push_back(command);
  }
  return named;
}

Parsed ParseCommand(const CommandSpec& command, std::span<const std::string> words) {
  std::vector<std::pair<std::string_view, std::string>> given;
  std::vector<std::string> operands;
  bool options_ended = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || RestBegun(command, operands.size()) || word == "-" || !word.starts_with("-")) {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    if (IsHelp(word)) return Parsed{.arguments = std::nullopt, .help = true, .error = {}};
    const OptionSpec* option = FindOption(command, word);
    if (option == nullptr) {
      return Refused("unknown option \"" + word + "\" ('vantrel " + std::string(command.name) + " --help' lists them)");
    }
    const size_t equals = word.starts_with("--") ? word.find('=') : std::string::npos;
    if (option->value.empty()) {
      if (equals != std::string::npos) return Refused(std::string(option->name) + " takes no value");
      given.emplace_back(option->name, "");
    } else if (equals != std::string::npos) {
      given.emplace_back(option->name, word.substr(equals + 1));
    } else if (i + 1 < words.size()) {
      given.emplace_back(option->name, words[++i]);
    } else {
      return Refused(std::string(option->name) + " needs " + std::string(option->value));
    }
    const std::vector<std::string_view> choices = Choices(*option);
    if (!choices.empty() && std::find(choices.begin(), choices.end(), given.back().second) == choices.end()) {
      return Refused(std::string(option->name) + " takes " + Alternatives(choices) + ", not \"" +
                     given.back().second + "\"");
    }
  }
  Arguments arguments(command, std::move(given), std::move(operands));
  if (std::optional<std::string> mismatch = Mismatch(command, arguments)) return Refused(std::move(*mismatch));
  return Parsed{.arguments = std::move(arguments), .help = false, .error = {}};
}

int RunCommand(const CommandSpec& command, std::span<const std::string> words) {
  const Parsed parsed = ParseCommand(command, words);
  if (parsed.help) {
    std::fputs(CommandHelp(command).c_str(), stdout);
    return kExitOk;
  }
  if (!parsed.arguments) {
    PrintError(std::string(command.name) + ": " + parsed.error);
    return kExitUsage;
  }
  return command.run(*parsed.arguments);
}

int RunCommandLine(std::span<const CommandSpec* const> table, std::span<const std::string> words) {
  if (words.empty()) {
    std::fputs(ProgramHelp(table).c_str(), stderr);
    return kExitUsage;
  }
  const std::string& first = words.front();
  if (IsHelp(first) || (first == "help" && words.size() == 1)) {
    std::fputs(ProgramHelp(table).c_str(), stdout);
    return kExitOk;
  }
  if (first == "--version") {
    std::puts("vantrel " VANTREL_VERSION);
    return kExitOk;
  }
  if (first == "--complete") {
    std::fputs(CompletionWords(table, words.subspan(1)).c_str(), stdout);
    return kExitOk;
  }
  // `vantrel help perform` is `vantrel perform --help`.
  if (first == "help") {
    std::vector<std::string> asked(words.begin() + 1, words.end());
    asked.push_back("--help");
    return RunCommandLine(table, asked);
  }
  const std::vector<const CommandSpec*> named = CommandsNamed(table, first);
  if (named.empty()) {
    PrintError("unknown command \"" + first + "\"; try 'vantrel --help'");
    return kExitUsage;
  }
  if (named.size() == 1 && named.front()->name == first) return RunCommand(*named.front(), words.subspan(1));
  // A group: the subcommand is the second word.
  if (words.size() >= 2) {
    for (const CommandSpec* command : named) {
      if (command->name == first + " " + words[1]) return RunCommand(*command, words.subspan(2));
    }
  }
  if (words.size() >= 2 && IsHelp(words[1])) {
    std::fputs(GroupHelp(named).c_str(), stdout);
    return kExitOk;
  }
  std::string expected;
  for (const CommandSpec* command : named) {
    expected += (expected.empty() ? "'" : " or '") + std::string(command->name.substr(first.size() + 1)) + "'";
  }
  PrintError(first + ": expected " + expected + "; see 'vantrel " + first + " --help'");
  return kExitUsage;
}

}  // namespace vantrel::tool

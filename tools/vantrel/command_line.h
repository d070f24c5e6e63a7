// The command line of `vantrel` as tables: each command with its operands and
// options. One table gives the parsing, every --help text (and with it the
// man page), and the words the shell completions offer, so none of them can
// leave out what another knows.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::tool {

// What an operand or an option's value names, for the completions.
enum class ValueKind { kText, kTitle, kFile, kFolder };

struct OptionSpec {
  std::string_view name = {};   // "--text"
  std::string_view value = {};  // what it takes, as "STRING"; empty for a switch
  std::string_view help = {};   // a sentence, filled into the help's column
  ValueKind kind = ValueKind::kText;
  std::string_view letter = {};  // "-v", or empty
  // Options of one nonzero group exclude one another; they stand next to one
  // another in the table and show as [--a | --b].
  int group = 0;
  // An option that must be given too; when it stands just before this one,
  // the usage shows them as [--paste [--paste-keys KEYS]].
  std::string_view needs = {};
  // The only values it takes, separated by blanks; empty for any.
  std::string_view choices = {};
};

struct OperandSpec {
  std::string_view name = {};  // "TITLE"
  ValueKind kind = ValueKind::kText;
  std::string_view missing = {};  // the error when it is not given
  // Takes every argument from here on as it is, options included (the
  // command a hotkey runs).
  bool rest = false;
};

class Arguments;

struct CommandSpec {
  std::string_view name;     // "perform", or "hotkey add" for a subcommand
  std::string_view summary;  // one line in `vantrel --help`
  std::span<const OperandSpec> operands;
  std::span<const OptionSpec> options;
  std::string_view description;  // the help's text above the options
  std::string_view epilogue;     // and below them
  int (*run)(const Arguments&);
};

// One command line, parsed against its command's table.
class Arguments {
 public:
  Arguments(const CommandSpec& command, std::vector<std::pair<std::string_view, std::string>> given,
            std::vector<std::string> operands);

  // Whether the option was given; its value, the last one given. Asking for
  // an option the command's table does not hold is a mistake in the program
  // and aborts it.
  bool Has(std::string_view option) const;
  std::optional<std::string> Value(std::string_view option) const;
  // The operands in order; a rest operand's words are the last ones.
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  void CheckKnown(std::string_view option) const;

  const CommandSpec* command_;
  std::vector<std::pair<std::string_view, std::string>> given_;  // option name, value
  std::vector<std::string> operands_;
};

// The outcome of parsing: the arguments, or the help asked for, or what is
// wrong (without the command's name).
struct Parsed {
  std::optional<Arguments> arguments;
  bool help = false;
  std::string error;
};

Parsed ParseCommand(const CommandSpec& command, std::span<const std::string> words);

// Parses `words` for `command` and runs it: its help, or its usage error
// (status 2), or the command itself.
int RunCommand(const CommandSpec& command, std::span<const std::string> words);

// The commands of `table` whose name begins with the word `name`: one for a
// plain command, every subcommand for a group such as "hotkey".
std::vector<const CommandSpec*> CommandsNamed(std::span<const CommandSpec* const> table, std::string_view name);

// The option of `command` that `word` names (its long name or letter, before
// any "="); null when none does.
const OptionSpec* FindOption(const CommandSpec& command, std::string_view word);

// The values `option` takes, when they are few and fixed; empty otherwise.
std::vector<std::string_view> Choices(const OptionSpec& option);

// Whether, with `operands_taken` operands read, the command's rest operand has
// begun: every word from here on is taken as it is.
bool RestBegun(const CommandSpec& command, size_t operands_taken);

// The whole command line: finds the command in `table` and runs it, or
// answers --help, --version and --complete.
int RunCommandLine(std::span<const CommandSpec* const> table, std::span<const std::string> words);

}  // namespace vantrel::tool

#include "completion_words.h"

#include <set>

#include "bus/service_folders.h"

namespace vantrel::tool {
namespace {

class Candidates {
 public:
  explicit Candidates(std::string_view typed) : typed_(typed) {}

  void Add(std::string_view word, std::string_view description) {
    if (!word.starts_with(typed_) || !seen_.emplace(word).second) return;
    text_ += std::string(word) + "\t" + std::string(description.substr(0, description.find('\n'))) + "\n";
  }
  void AddOptions(const CommandSpec& command) {
    for (const OptionSpec& option : command.options) Add(option.name, option.help);
    Add("--help", "show the help");
  }
  void AddTitles() {
    for (const ServiceOffer& offer : InstalledServiceOffers()) {
      // A title on several lines cannot be one candidate.
      if (offer.title && offer.title->find_first_of("\t\n") == std::string::npos) Add(*offer.title, "service");
    }
  }
  std::string Text() const { return "words\n" + text_; }

 private:
  std::string_view typed_;
  std::set<std::string, std::less<>> seen_;
  std::string text_;
};

// The answer for a value of `kind`.
std::string ValueWords(ValueKind kind, std::string_view typed) {
  if (kind == ValueKind::kFile) return "files\n";
  if (kind == ValueKind::kFolder) return "folders\n";
  Candidates candidates(typed);
  if (kind == ValueKind::kTitle) candidates.AddTitles();
  return candidates.Text();
}

}  // namespace

std::string CompletionWords(std::span<const CommandSpec* const> table, std::span<const std::string> words) {
  const std::string typed = words.empty() ? "" : words.back();
  const std::span<const std::string> before = words.empty() ? words : words.first(words.size() - 1);
  Candidates candidates(typed);
  if (before.empty()) {
    for (const CommandSpec* command : table) {
      const std::string_view name = command->name.substr(0, command->name.find(' '));
      if (name == command->name) {
        candidates.Add(name, command->summary);
        continue;
      }
      // A group is offered with the names of its subcommands.
      std::string subcommands;
      for (const CommandSpec* member : CommandsNamed(table, name)) {
        subcommands += (subcommands.empty() ? "" : ", ") + std::string(member->name.substr(name.size() + 1));
      }
      candidates.Add(name, subcommands);
    }
    candidates.Add("--help", "show the help");
    candidates.Add("--version", "print the version");
    return candidates.Text();
  }
  const std::vector<const CommandSpec*> named = CommandsNamed(table, before[0]);
  if (named.empty()) return candidates.Text();
  const CommandSpec* command = named.front();
  size_t next = 1;
  if (command->name != before[0]) {
    if (before.size() == 1) {
      for (const CommandSpec* member : named)
        candidates.Add(member->name.substr(before[0].size() + 1), member->summary);
      candidates.Add("--help", "show the help");
      return candidates.Text();
    }
    command = nullptr;
    for (const CommandSpec* member : named) {
      if (member->name == before[0] + " " + before[1]) command = member;
    }
    if (command == nullptr) return candidates.Text();
    next = 2;
  }

  // Walks what was typed as the parser would read it.
  bool options_ended = false;
  size_t operands = 0;
  const OptionSpec* awaiting_value = nullptr;
  for (const std::string& word : before.subspan(next)) {
    if (awaiting_value != nullptr) {
      awaiting_value = nullptr;
    } else if (options_ended || RestBegun(*command, operands) || word == "-" || !word.starts_with("-")) {
      ++operands;
    } else if (word == "--") {
      options_ended = true;
    } else if (const OptionSpec* option = FindOption(*command, word);
               option != nullptr && !option->value.empty() && word.find('=') == std::string::npos) {
      awaiting_value = option;
    }
  }
  if (awaiting_value != nullptr && !awaiting_value->choices.empty()) {
    for (const std::string_view choice : Choices(*awaiting_value)) candidates.Add(choice, awaiting_value->name);
    return candidates.Text();
  }
  if (awaiting_value != nullptr) return ValueWords(awaiting_value->kind, typed);
  if (RestBegun(*command, operands)) return candidates.Text();
  if (!options_ended && typed.starts_with("-")) {
    candidates.AddOptions(*command);
    return candidates.Text();
  }
  if (operands < command->operands.size()) return ValueWords(command->operands[operands].kind, typed);
  return candidates.Text();
}

}  // namespace vantrel::tool

// The commands the interpreter knows beyond the core language (Standard
// Additions and the like): the words that name each and its parameters.
#pragma once

#include <string_view>
#include <vector>

namespace vantrel::applescript {

enum class DirectParameter { kNone, kOptional, kRequired };

struct CommandSyntax {
  std::vector<std::string_view> words;  // folded; the command's name is them joined by spaces
  DirectParameter direct = DirectParameter::kNone;
  std::vector<std::string_view> labels;    // labelled parameters, words joined by spaces
  std::vector<std::string_view> flags;     // boolean parameters, after `with`/`without`
  std::vector<std::string_view> keywords;  // bare words a parameter's value may be: "caution"
};

// Every command, longest names first.
const std::vector<CommandSyntax>& Commands();

}  // namespace vantrel::applescript

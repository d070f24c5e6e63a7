#include "formats/interpreter_line.h"

#include <algorithm>

namespace vantrel {

std::optional<InterpreterLine> ParseInterpreterLine(std::string_view file_start) {
  if (!file_start.starts_with("#!")) return std::nullopt;
  std::string_view line = file_start.substr(2, file_start.find_first_of(std::string_view("\n\0", 2)) - 2);
  constexpr std::string_view kBlanks = " \t\r";
  const auto skip_blanks = [&] { line.remove_prefix(std::min(line.size(), line.find_first_not_of(kBlanks))); };
  skip_blanks();
  if (line.empty()) return std::nullopt;
  InterpreterLine parsed;
  parsed.program = line.substr(0, line.find_first_of(kBlanks));
  line.remove_prefix(parsed.program.size());
  skip_blanks();
  if (!line.empty()) parsed.argument = line.substr(0, line.find_last_not_of(kBlanks) + 1);
  return parsed;
}

}  // namespace vantrel

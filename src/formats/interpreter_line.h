// The "#!" line that starts a script: the interpreter the kernel runs it with.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The kernel reads no more of a "#!" line than this.
inline constexpr size_t kLongestInterpreterLine = 256;

// The program and its one optional argument that a script's "#!" line names,
// split as the kernel splits it.
struct InterpreterLine {
  std::string program;                  // the path after "#!"
  std::optional<std::string> argument;  // the rest of the line, blanks trimmed
};

// The "#!" line at the start of `file_start` (the file's first bytes, at
// least kLongestInterpreterLine of them when it has that many); nullopt when
// the file does not start with "#!" and a program.
std::optional<InterpreterLine> ParseInterpreterLine(std::string_view file_start);

}  // namespace vantrel

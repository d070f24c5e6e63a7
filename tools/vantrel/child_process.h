// Other programs the command starts: the clipboard tools and a new bundle's
// executable. An argument vector, never a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel::tool {

enum class ChildOutput {
  kInherit,  // the child writes to our standard output and error
  kCapture,        // standard output is collected; standard error is ours
  kCaptureErrors,  // standard error is collected; standard output is ours
  kDiscard,  // both go to /dev/null (for tools that leave a server behind,
             // which would otherwise hold our pipes open)
};

struct ChildRun {
  int exit_status = -1;  // -1 when a signal ended it
  std::string output;    // with ChildOutput::kCapture
  std::string errors;    // with ChildOutput::kCaptureErrors
};

// Runs argv[0] (searched on PATH when it has no "/"), feeds it `input` (none:
// /dev/null) and waits for it to end. nullopt, with `error` set, when it
// cannot be started.
std::optional<ChildRun> RunChild(const std::vector<std::string>& argv, const std::optional<std::string>& input,
                                 ChildOutput output, std::string* error);

// Whether `program` is an executable file in one of the folders of $PATH.
bool IsOnPath(const std::string& program);

}  // namespace vantrel::tool

// do shell script: one command line through /bin/sh, waited for.
#pragma once

#include <string>

#include "applescript/script_error.h"
#include "applescript/text.h"

namespace vantrel::applescript {

enum class LineEndings { kAlter, kKeep };

// Runs `/bin/sh -c command` with standard input at end of file, standard
// output and error collected, every other descriptor closed and signal
// handling reset, and waits for it. The answer is its standard output, one
// trailing line feed removed and, with kAlter, every line feed made a return,
// as on the Mac. A non-zero exit status is an error with that number and the
// command's standard error as its message.
Result<Text> DoShellScript(const std::string& command, LineEndings line_endings);

}  // namespace vantrel::applescript

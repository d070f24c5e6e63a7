// do shell script: one command line through bash in POSIX mode (what the
// Mac's /bin/sh is), waited for.
#pragma once

#include <string>

#include "applescript/script_error.h"
#include "applescript/text.h"
#include "platform/child_process.h"

namespace vantrel::applescript {

enum class LineEndings { kAlter, kKeep };
enum class Privileges { kUser, kAdministrator };

struct ShellScriptOptions {
  LineEndings line_endings = LineEndings::kAlter;
  Privileges privileges = Privileges::kUser;
  StopConditions stop;  // the request's deadline and cancel
};

// Runs `bash --posix -c command` (a command too long for one argument is
// read by bash from a sealed in-memory file instead) with standard input at
// end of file, standard output and error collected, every other descriptor
// closed and signal handling reset, and waits for it. The answer is its
// standard output: with kAlter one trailing line feed removed and every other
// made a return, with kKeep exactly as written, as on the Mac. A non-zero exit
// status is an error with that number and the command's standard error as its
// message, or its standard output when it wrote nothing on standard error. Administrator
// privileges are refused: there is no password prompt to ask for them.
Result<Text> DoShellScript(const std::string& command, const ShellScriptOptions& options);

}  // namespace vantrel::applescript

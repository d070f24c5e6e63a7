#include "applescript/shell.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "applescript/standard_additions.h"
#include "base/strings.h"
#include "platform/child_process.h"
#include "platform/memfd.h"

namespace vantrel::applescript {
namespace {

// The kernel refuses any one argument of 128 KiB or more (MAX_ARG_STRLEN).
constexpr size_t kLongestArgument = 128 * 1024 - 1;
// Enough of a failing command's complaint to show; the start is what is cut.
constexpr size_t kErrorMessageLimit = 64 * 1024;
constexpr char kShell[] = "/bin/bash";

// Reads the command from standard input (a sealed copy of it), gives the
// command an empty standard input of its own, and runs it in this shell.
constexpr char kReadCommandFromInput[] =
    "__vantrel_command=$(cat; printf x); exec </dev/null; eval \"unset __vantrel_command; ${__vantrel_command%x}\"";

std::string WithoutFinalLineFeed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// As the shell reports a command killed by a signal.
int StatusOf(const ChildExit& exit) { return exit.how == ChildExit::How::kSignalled ? 128 + exit.code : exit.code; }

}  // namespace

Result<Text> DoShellScript(const std::string& command, const ShellScriptOptions& shell_options) {
  if (shell_options.privileges == Privileges::kAdministrator) {
    return MakeError(kErrorDefault,
                     "do shell script with administrator privileges is not supported on Linux: "
                     "run the command with sudo or pkexec from the script itself if it must.");
  }
  // In a group of its own under the request's stop: a deadline or a
  // requester that leaves ends the command and all it started (SIGTERM,
  // SIGKILL 2 s later).
  ChildOptions options = RequestChildOptions(kShell, shell_options.stop);
  options.errors = ChildErrors::kCapturedTail;
  options.error_tail_limit = kErrorMessageLimit;
  std::optional<UniqueFd> script;
  if (command.size() <= kLongestArgument) {
    options.arguments = {"--posix", "-c", command};
  } else {
    vantrel::Result<UniqueFd> made = MakeSealedMemfd(command);
    // The shared offset is where bash's reader starts.
    if (made && lseek(made->get(), 0, SEEK_SET) != 0) made = SystemError::FromErrno("lseek");
    if (!made) return MakeError(kErrorDefault, made.error().Describe());
    script = std::move(*made);
    options.arguments = {"--posix", "-c", kReadCommandFromInput};
    options.input = ChildInput::kDescriptor;
    options.input_fd = script->get();
  }
  ChildRun run = RunChild(options);
  if (run.failure) return MakeError(kErrorDefault, run.failure->Describe());
  Exchanged& result = run.exchanged;
  if (result.stopped != Stopped::kNo) return UserCanceled();

  const int status = StatusOf(*result.exit);
  if (status != 0) {
    // A command that says nothing on standard error explains itself, if at
    // all, on standard output.
    std::string message = ReplaceInvalidUtf8(WithoutFinalLineFeed(std::move(result.error_tail)));
    if (message.empty()) {
      std::string& output = result.output;
      if (output.size() > kErrorMessageLimit) output.erase(0, output.size() - kErrorMessageLimit);
      message = ReplaceInvalidUtf8(WithoutFinalLineFeed(std::move(output)));
    }
    if (message.empty()) message = "The command exited with a non-zero status.";
    return MakeError(status, std::move(message));
  }
  // Without altering line endings the output comes back byte for byte, its
  // final line feed included.
  if (shell_options.line_endings == LineEndings::kKeep) return Text(ReplaceInvalidUtf8(std::move(result.output)));
  std::string text = ReplaceInvalidUtf8(WithoutFinalLineFeed(std::move(result.output)));
  for (char& c : text) {
    if (c == '\n') c = '\r';
  }
  return Text(std::move(text));
}

}  // namespace vantrel::applescript

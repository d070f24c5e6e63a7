#include "service/script_runner.h"

#include <sys/stat.h>
#include <unistd.h>


#include "base/strings.h"
#include "bus/request_context.h"
#include "formats/interpreter_line.h"
#include "platform/log.h"
#include "platform/platform_exception.h"
#include "platform/file_manager.h"
#include "platform/finder_info.h"
#include "platform/memfd.h"
#include "platform/process_info.h"
#include "platform/child_process.h"
#include "platform/whole_file.h"
#include "service/applescript_route.h"

namespace vantrel {
namespace {

enum class ScriptKind { kAppleScript, kExecutable };

ScriptKind KindOf(const FileURL& resolved, const std::string& script_name) {
  if (HFSTypeOfFile(resolved.path()) == kOSAFileType) return ScriptKind::kAppleScript;
  // The extensions are those of the script name, not of the resolved file.
  const std::string lowered = LowercaseString(script_name);
  if (HasSuffix(lowered, ".scpt") || HasSuffix(lowered, ".applescript")) return ScriptKind::kAppleScript;
  return ScriptKind::kExecutable;
}

std::optional<InterpreterLine> InterpreterOf(const std::string& path) {
  const Result<std::string> head = ReadFileStart(path, kLongestInterpreterLine);
  if (!head) return std::nullopt;
  return ParseInterpreterLine(*head);
}

// A script whose "#!" line names an interpreter that is not there fails to
// start with ENOENT, which reads as if the script itself were missing; say
// what is missing instead.
void CheckInterpreter(const std::string& path, const std::optional<InterpreterLine>& interpreter) {
  if (!interpreter || access(interpreter->program.c_str(), X_OK) == 0) return;
  throw PlatformException("NSInvalidArgumentException", StringWithFormat("interpreter %@ not found (named on the first line of %@)",
                                                                         {interpreter->program, path}));
}

// How the script is started: itself where it may be run, else through the
// interpreter its "#!" line names, as the kernel would start it.
void SetProgram(const std::string& path, ChildOptions* options) {
  const std::optional<InterpreterLine> interpreter = InterpreterOf(path);
  CheckInterpreter(path, interpreter);
  options->program = path;
  if (!interpreter || access(path.c_str(), X_OK) == 0) return;
  options->program = interpreter->program;
  if (interpreter->argument) options->arguments.push_back(*interpreter->argument);
  options->arguments.push_back(path);
}

// The request's outcome learns how the script ended, and the log keeps a
// line for a script that failed, so that the failure can be found later.
void Report(const FileURL& script, const Exchanged& ran, RequestContext& request) {
  RequestOutcome& outcome = request.outcome();
  if (ran.exit && ran.exit->how == ChildExit::How::kSignalled) {
    outcome.signal = ran.exit->code;
    NSLog(StringWithFormat("The script %@ was ended by %@", {script.path(), SignalName(ran.exit->code)}),
          request.log());
  } else if (ran.exit) {
    outcome.exit_status = ran.exit->code;
    if (ran.exit->code != 0) {
      NSLog(StringWithFormat("The script %@ exited with status %@", {script.path(), std::to_string(ran.exit->code)}),
            request.log());
    }
  }
  if (!ran.error_tail.empty()) outcome.stderr_tail = ran.error_tail;
  request.NoteStopped(ran.stopped);
}

// Whoever may read the bundle's own copy of the script may run it: that
// copy alone, reached inside Resources without a link, and only when it is a
// regular file of ours, is ever made executable. A script the bundle only
// refers to is the user's file, run as it is. A refusal (read-only volume,
// another owner, a link) does not stop the run: a script with a "#!" line
// still runs through its interpreter.
void AddExecutePermissionToOwnCopy(const ScriptResolver& resolver, const FileURL& resolved,
                                   const std::string& script_name) {
  if (resolved != resolver.ResourceScriptURL(script_name)) return;
  static_cast<void>(AddExecutePermission(resolver.bundle().bundlePath(),
                                         StringByAppendingPathComponent("Contents/Resources", script_name)));
}

[[noreturn]] void ThrowSystemError(const std::string& what, const SystemError& error) {
  throw PlatformException("NSFileHandleOperationException", StringWithFormat("%@: %@", {what, error.Describe()}));
}

std::string_view BytesOf(const Payload& data) {
  const Result<std::string_view> bytes = data.Bytes();
  if (!bytes) ThrowSystemError("cannot read the request's text", bytes.error());
  return *bytes;
}

[[noreturn]] void ThrowTooLarge(size_t cap) {
  throw PlatformException("NSFileHandleOperationException",
                          StringWithFormat("the script's answer is larger than the %@ bytes this service takes "
                                           "(VantrelMaxRequestBytes)",
                                           {std::to_string(cap)}));
}

// Runs the executable on the request's bytes: a file is its stdin itself,
// read at its own pace; bytes in memory go through a pipe. Its answer is
// moved from its stdout pipe into a sealed memfd.
Payload RunExecutable(const FileURL& resolved, const Payload& data, RequestContext& request) {
  // In its own process group, so that a stop reaches what it started too.
  ChildOptions options = RequestChildOptions("", request.ChildStop());
  // No shell; the environment is ours plus the mode flag.
  SetProgram(resolved.path(), &options);
  options.environment = ProcessInfo::processInfo().environment();
  (*options.environment)["VantrelMode"] = "YES";
  // A sealed memfd is its stdin itself, read at its own pace; any other file
  // only up to the size checked when the request came, through a pipe (as
  // is a sealed one that cannot be opened again).
  std::optional<UniqueFd> input;
  if (data.IsSealed()) {
    if (Result<UniqueFd> own = data.OpenForReading()) input = std::move(*own);
  }
  if (input) {
    options.input = ChildInput::kDescriptor;
    options.input_fd = input->get();
  } else if (data.fd() >= 0) {
    options.input = ChildInput::kFileRange;
    options.input_fd = data.fd();
    options.input_size = data.size();
  } else {
    options.input = ChildInput::kBytes;
    options.input_bytes = BytesOf(data);
  }
  Result<UniqueFd> output = MakeMemfd();
  if (!output) ThrowSystemError("cannot make a memory file for the answer", output.error());
  options.output = ChildOutput::kMovedToFile;
  options.output_fd = output->get();
  options.output_limit = request.MaxAnswerBytes();
  // Its stderr goes to ours as it comes; where the requester is told its
  // tail, it is drained until the script ends, so that writing to it never
  // ends the script.
  if (request.ReportsOutcome()) {
    options.errors = ChildErrors::kCapturedTail;
    options.error_tail_limit = kStderrTailLimit;
    options.error_echo = ErrorEcho::kToOurStderr;
  }
  Result<Child> child = Child::Start(options);
  if (!child) {
    throw PlatformException("NSInvalidArgumentException",
                            StringWithFormat("launch path not accessible: %@ (%@)",
                                             {resolved.path(), child.error().Describe()}));
  }
  const Exchanged ran = child->Exchange(options.stop);
  Report(resolved, ran, request);
  if (request.stopped() != StopReason::kNone) {
    NSLog(DescribeStop(request.stopped()), request.log());
  }
  if (ran.output_error) ThrowSystemError("cannot keep the output of " + options.program, *ran.output_error);
  if (ran.output_cut) ThrowTooLarge(request.MaxAnswerBytes());
  struct stat status {};
  if (const Status sealed = SealMemfd(output->get()); !sealed) {
    ThrowSystemError("cannot keep the answer", sealed.error());
  }
  if (fstat(output->get(), &status) != 0) ThrowSystemError("cannot keep the answer", SystemError::FromErrno("fstat"));
  return Payload::InFile(std::move(*output), static_cast<size_t>(status.st_size));
}

}  // namespace

std::optional<Payload> ScriptRunner::callThroughToScript(const std::string& script_name, const Payload& data,
                                                         bool expecting_output, RequestContext& request) {
  // Nothing to run: nil when an answer was expected, empty bytes otherwise.
  const std::optional<FileURL> resolved = resolver_.URLToCorrectScript(script_name, &request);
  std::optional<std::string> answer;
  if (!resolved) {
    // The prompt or the alert may have been closed by the request's end.
    if (request.MustStop()) NSLog(DescribeStop(request.stopped()), request.log());
    answer = EmptyResult(expecting_output);
  } else if (KindOf(*resolved, script_name) == ScriptKind::kAppleScript) {
    answer = RunAppleScript(*resolved, BytesOf(data), expecting_output, request);
    if (answer && answer->size() > request.MaxAnswerBytes()) ThrowTooLarge(request.MaxAnswerBytes());
  } else {
    AddExecutePermissionToOwnCopy(resolver_, *resolved, script_name);
    return RunExecutable(*resolved, data, request);
  }
  if (!answer) return std::nullopt;
  return Payload(std::move(*answer));
}

}  // namespace vantrel

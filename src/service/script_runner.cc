#include "service/script_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/strings.h"
#include "bus/request_outcome.h"
#include "platform/log.h"
#include "platform/platform_exception.h"
#include "platform/file_manager.h"
#include "platform/finder_info.h"
#include "platform/memfd.h"
#include "platform/process_info.h"
#include "platform/task.h"
#include "platform/whole_file.h"
#include "service/applescript_route.h"

namespace vantrel {
namespace {

// The kernel reads no more of a "#!" line than this.
constexpr size_t kLongestInterpreterLine = 256;

enum class ScriptKind { kAppleScript, kExecutable };

ScriptKind KindOf(const FileURL& resolved, const std::string& script_name) {
  if (HFSTypeOfFile(resolved.path()) == kOSAFileType) return ScriptKind::kAppleScript;
  // The extensions are those of the script name, not of the resolved file.
  const std::string lowered = LowercaseString(script_name);
  if (HasSuffix(lowered, ".scpt") || HasSuffix(lowered, ".applescript")) return ScriptKind::kAppleScript;
  return ScriptKind::kExecutable;
}

// The program and its one optional argument that a script's "#!" line names,
// split as the kernel splits it.
struct InterpreterLine {
  std::string program;
  std::optional<std::string> argument;
};

std::optional<InterpreterLine> InterpreterOf(const std::string& path) {
  const Result<std::string> head = ReadFileStart(path, kLongestInterpreterLine);
  if (!head) return std::nullopt;
  const std::string first_line = head->substr(0, head->find_first_of(std::string_view("\n\0", 2)));
  if (!first_line.starts_with("#!")) return std::nullopt;
  const std::string line = first_line.substr(2);
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  const size_t end = line.find_first_of(" \t\r", start);
  InterpreterLine interpreter{line.substr(start, end - start), std::nullopt};
  const size_t rest = end == std::string::npos ? end : line.find_first_not_of(" \t\r", end);
  if (rest != std::string::npos) {
    interpreter.argument = line.substr(rest, line.find_last_not_of(" \t\r") + 1 - rest);
  }
  return interpreter;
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
void SetProgram(const std::string& path, TaskSpec* task) {
  const std::optional<InterpreterLine> interpreter = InterpreterOf(path);
  CheckInterpreter(path, interpreter);
  task->launch_path = path;
  if (!interpreter || access(path.c_str(), X_OK) == 0) return;
  task->launch_path = interpreter->program;
  if (interpreter->argument) task->arguments.push_back(*interpreter->argument);
  task->arguments.push_back(path);
}

// The outcome of the request in hand learns how the script ended.
void Report(const TaskOutcome& ran, RequestInHand& request) {
  RequestOutcome& outcome = request.outcome;
  if (ran.exit && ran.exit->how == ChildExit::How::kSignalled) {
    outcome.signal = ran.exit->code;
  } else if (ran.exit) {
    outcome.exit_status = ran.exit->code;
  }
  if (!ran.error_tail.empty()) outcome.stderr_tail = ran.error_tail;
  if (ran.stopped == Stopped::kDeadlinePassed) outcome.timed_out = true;
  if (ran.stopped != Stopped::kNo) {
    NSLog(ran.stopped == Stopped::kDeadlinePassed ? "The script ran past the request's deadline and was stopped"
                                                  : "The requester left; the script was stopped");
  }
}

// Whoever may read the bundle's own copy of the script may run it: that
// copy alone, reached inside Resources without a link, and only when it is a
// regular file of ours, is ever made executable. A script the bundle only
// refers to is the user's file, run as it is. A refusal (read-only volume,
// another owner, a link) does not stop the run: a script with a "#!" line
// still runs through its interpreter.
void AddExecutePermissionToOwnCopy(const ScriptResolver& resolver, const FileURL& resolved,
                                   const std::string& script_name) {
  if (resolved != resolver.resourceScriptURL(script_name)) return;
  static_cast<void>(AddExecutePermission(resolver.bundle().bundlePath(),
                                         StringByAppendingPathComponent("Contents/Resources", script_name)));
}

// Runs the executable with the standard streams `task` already names.
std::string RunExecutable(const FileURL& resolved, TaskSpec task) {
  // No shell; the environment is ours plus the mode flag.
  SetProgram(resolved.path(), &task);
  task.environment = ProcessInfo::processInfo().environment();
  task.environment["VantrelMode"] = "YES";
  // Whatever the child wrote up to end of file is the answer.
  RequestInHand* request = CurrentRequest();
  if (request == nullptr) return RunTask(task);
  // In a request the script runs in its own process group, which is stopped
  // whole when the deadline passes or the requester leaves the bus.
  StopConditions stop;
  stop.deadline = request->deadline;
  stop.cancel_fd = request->requester_fd;
  stop.should_stop = request->requester_gone;
  TaskOutcome ran = RunTaskWatched(task, stop);
  Report(ran, *request);
  return std::move(ran.output);
}

[[noreturn]] void ThrowSystemError(const std::string& what) {
  throw PlatformException("NSFileHandleOperationException", StringWithFormat("%@: %@", {what, std::strerror(errno)}));
}

std::string_view BytesOf(const Payload& data) {
  const std::optional<std::string_view> bytes = data.bytes();
  if (!bytes) ThrowSystemError("cannot read the request's text");
  return *bytes;
}

}  // namespace

std::optional<std::string> ScriptRunner::callThroughToScript(const std::string& script_name,
                                                             std::optional<std::string_view> data,
                                                             bool expecting_output) {
  // Nothing to run: nil when an answer was expected, empty bytes otherwise.
  const std::optional<FileURL> resolved = resolver_.URLToCorrectScript(script_name);
  if (!resolved) return EmptyResult(expecting_output);
  if (KindOf(*resolved, script_name) == ScriptKind::kAppleScript) {
    return RunAppleScript(*resolved, data, expecting_output);
  }
  AddExecutePermissionToOwnCopy(resolver_, *resolved, script_name);
  TaskSpec task;
  task.input = data;
  return RunExecutable(*resolved, std::move(task));
}

std::optional<Payload> ScriptRunner::callThroughToScript(const std::string& script_name, const Payload& data,
                                                         bool expecting_output) {
  const std::optional<FileURL> resolved = resolver_.URLToCorrectScript(script_name);
  std::optional<std::string> answer;
  if (!resolved) {
    answer = EmptyResult(expecting_output);
  } else if (KindOf(*resolved, script_name) == ScriptKind::kAppleScript) {
    answer = RunAppleScript(*resolved, BytesOf(data), expecting_output);
  } else {
    AddExecutePermissionToOwnCopy(resolver_, *resolved, script_name);
    TaskSpec task;
    // A reopened file reads from its start at the script's own pace; where
    // it cannot be reopened the bytes go through a pipe as small ones do.
    const std::optional<UniqueFd> input = data.fd() >= 0 ? data.openForReading() : std::nullopt;
    if (input) {
      task.input_file = input->get();
    } else {
      task.input = BytesOf(data);
    }
    std::optional<UniqueFd> output = MakeMemfd();
    if (!output) ThrowSystemError("cannot make a memory file for the answer");
    task.output_file = output->get();
    RunExecutable(*resolved, std::move(task));
    struct stat status {};
    if (!SealMemfd(output->get()) || fstat(output->get(), &status) != 0) ThrowSystemError("cannot keep the answer");
    return Payload::InFile(std::move(*output), static_cast<size_t>(status.st_size));
  }
  if (!answer) return std::nullopt;
  return Payload(std::move(*answer));
}

}  // namespace vantrel

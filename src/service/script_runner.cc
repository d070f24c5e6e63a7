#include "service/script_runner.h"

#include "base/strings.h"
#include "platform/file_manager.h"
#include "platform/finder_info.h"
#include "platform/process_info.h"
#include "platform/task.h"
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

std::string RunExecutable(const FileURL& resolved, std::optional<std::string_view> data) {
  // Whoever may read the script may run it. A failure here (read-only
  // volume, another owner, no regular file) does not stop the run.
  static_cast<void>(AddExecutePermission(resolved.path()));
  // No shell and no arguments; the environment is ours plus the mode flag.
  TaskSpec task;
  task.launch_path = resolved.path();
  task.environment = ProcessInfo::processInfo().environment();
  task.environment["VantrelMode"] = "YES";
  task.input = data;
  // Whatever the child wrote up to end of file is the answer.
  return RunTask(task);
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
  return RunExecutable(*resolved, data);
}

}  // namespace vantrel

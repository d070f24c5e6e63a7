// callThroughToScript:withData:expectingOutput: runs the service's script once.
#include "host/service_skeleton_magic.h"
#include "platform/file_manager.h"
#include "platform/finder_info.h"
#include "platform/process_info.h"
#include "base/strings.h"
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
  // 1. A failure here (read-only volume, another owner) does not stop the run.
  Chmod(resolved.path(), 0755);
  // 2-4. No shell and no arguments; the environment is ours plus the mode flag.
  TaskSpec task;
  task.launch_path = resolved.path();
  task.environment = ProcessInfo::processInfo().environment();
  task.environment["VantrelMode"] = "YES";
  task.input = data;
  // 5-7. Whatever the child wrote up to end of file is the answer.
  return RunTask(task);
}

}  // namespace

std::optional<std::string> ServiceSkeletonMagic::callThroughToScript(const std::string& script_name,
                                                                     std::optional<std::string_view> data,
                                                                     bool expecting_output) {
  // 1. Nothing to run: nil when an answer was expected, empty bytes otherwise.
  const std::optional<FileURL> resolved = URLToCorrectScript(script_name);
  if (!resolved) return EmptyResult(expecting_output);
  // 2.
  if (KindOf(*resolved, script_name) == ScriptKind::kAppleScript) {
    return RunAppleScript(*resolved, data, expecting_output);
  }
  return RunExecutable(*resolved, data);
}

}  // namespace vantrel

#include "platform/task.h"

#include <cstring>

#include "base/strings.h"
#include "platform/platform_exception.h"

namespace vantrel {
namespace {

ChildOptions TaskOptions(const TaskSpec& task) {
  ChildOptions options;
  options.program = task.launch_path;
  options.environment = task.environment;
  if (task.input) {
    options.input = ChildInput::kBytes;
    options.input_bytes = *task.input;
    // Most text services answer with about as much as they were given; the
    // room costs nothing until it is written, and saves regrowing the answer.
    options.expected_output_size = task.input->size();
  } else {
    options.input = ChildInput::kInherited;
  }
  return options;
}

Child Launch(const TaskSpec& task, const ChildOptions& options) {
  StartFailure failure;
  std::optional<Child> child = Child::Start(options, &failure);
  if (!child) {
    throw PlatformException("NSInvalidArgumentException",
                            StringWithFormat("launch path not accessible: %@ (%@: %@)",
                                             {task.launch_path, failure.call, std::strerror(failure.error)}));
  }
  return std::move(*child);
}

}  // namespace

std::string RunTask(const TaskSpec& task) {
  const ChildOptions options = TaskOptions(task);
  // The handle collects the child without waiting for it.
  return Launch(task, options).exchange({}).output;
}

TaskOutcome RunTaskWatched(const TaskSpec& task, const StopConditions& stop) {
  ChildOptions options = TaskOptions(task);
  options.group = ProcessGroup::kOwn;
  options.errors = ChildErrors::kCapturedTail;
  options.error_tail_limit = kTaskErrorTail;
  options.error_echo = ErrorEcho::kToOurStderr;
  Child child = Launch(task, options);
  Exchanged exchanged = child.exchange(stop);
  TaskOutcome outcome{std::move(exchanged.output), std::move(exchanged.error_tail), {}, exchanged.stopped};
  Stopped stopped = Stopped::kNo;
  outcome.exit = child.wait(stop, &stopped);
  if (outcome.stopped == Stopped::kNo) outcome.stopped = stopped;
  return outcome;
}

}  // namespace vantrel

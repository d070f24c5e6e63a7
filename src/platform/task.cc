#include "platform/task.h"

#include <cstring>

#include "base/strings.h"
#include "platform/platform_exception.h"

namespace vantrel {
namespace {

ChildOptions TaskOptions(const TaskSpec& task) {
  ChildOptions options;
  options.program = task.launch_path;
  options.arguments = task.arguments;
  options.environment = task.environment;
  if (task.input_file >= 0) {
    options.input = ChildInput::kDescriptor;
    options.input_fd = task.input_file;
  } else if (task.input) {
    options.input = ChildInput::kBytes;
    options.input_bytes = *task.input;
    // Most text services answer with about as much as they were given; the
    // room costs nothing until it is written, and saves regrowing the answer.
    options.expected_output_size = task.input->size();
  } else {
    options.input = ChildInput::kInherited;
  }
  if (task.output_file >= 0) {
    options.output = ChildOutput::kMovedToFile;
    options.output_fd = task.output_file;
  }
  return options;
}

// An answer cut short must never pass for a whole one.
void CheckMoved(const TaskSpec& task, const Exchanged& exchanged) {
  if (exchanged.output_error == 0) return;
  throw PlatformException("NSFileHandleOperationException",
                          StringWithFormat("cannot keep the output of %@: %@",
                                           {task.launch_path, std::strerror(exchanged.output_error)}));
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
  Exchanged exchanged = Launch(task, options).exchange({});
  CheckMoved(task, exchanged);
  return std::move(exchanged.output);
}

TaskOutcome RunTaskWatched(const TaskSpec& task, const StopConditions& stop) {
  ChildOptions options = TaskOptions(task);
  options.group = ProcessGroup::kOwn;
  options.errors = ChildErrors::kCapturedTail;
  options.error_tail_limit = kTaskErrorTail;
  options.error_echo = ErrorEcho::kToOurStderr;
  Child child = Launch(task, options);
  StopConditions until_answered = stop;
  until_answered.linger = kTaskLinger;
  Exchanged exchanged = child.exchange(until_answered);
  CheckMoved(task, exchanged);
  return TaskOutcome{std::move(exchanged.output), std::move(exchanged.error_tail), exchanged.exit, exchanged.stopped};
}

}  // namespace vantrel

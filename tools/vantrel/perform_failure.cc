#include "perform_failure.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bus/desktop_notifications.h"
#include "commands.h"

namespace vantrel::tool {
namespace {

// The stderr tail can be 64 KiB; the last lines are the ones that explain.
constexpr size_t kTailLines = 20;
constexpr size_t kTailBytes = 4096;

std::string LastLines(const std::string& text, size_t count) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '\n') --end;
  size_t start = end;
  for (size_t lines = 0; start > 0; --start) {
    if (text[start - 1] == '\n' && ++lines == count) break;
  }
  start = std::max(start, end > kTailBytes ? end - kTailBytes : 0);
  return text.substr(start, end - start);
}

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

}  // namespace

std::optional<std::string> FailureOf(const RequestOutcome& outcome, bool returns_text) {
  if (outcome.timed_out) return "the script ran past its deadline and was stopped";
  if (outcome.signal) return "the script was ended by " + SignalName(*outcome.signal);
  if (outcome.exit_status && *outcome.exit_status != 0) {
    return "the script exited with status " + std::to_string(*outcome.exit_status);
  }
  if (outcome.error) return *outcome.error;
  if (returns_text && !outcome.answered) return "the service gave no answer (its log says more: --verbose)";
  return std::nullopt;
}

void ReportFailure(const std::string& title, const std::string& reason, const std::optional<std::string>& stderr_tail,
                   NotifyMode mode) {
  std::string message = title + ": " + reason;
  const std::string tail = stderr_tail ? LastLines(*stderr_tail, kTailLines) : std::string();
  if (!tail.empty()) message += "\nThe script's standard error ended with:\n" + tail;
  PrintError(message);

  const bool notify = mode == NotifyMode::kAlways || (mode == NotifyMode::kWithoutTerminal && isatty(2) == 0);
  if (!notify) return;
  DesktopNotification notification;
  notification.summary = title;
  notification.body = reason.substr(0, reason.find('\n'));
  std::string error;
  if (!ShowDesktopNotification(notification, &error)) PrintError("cannot show a notification: " + error);
}

}  // namespace vantrel::tool

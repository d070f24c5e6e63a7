#include "perform_failure.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/child_process.h"
#include "platform/desktop_notifications.h"
#include "commands.h"

namespace vantrel::tool {
namespace {

// The stderr tail can be 64 KiB; the last lines are the ones that explain.
constexpr size_t kTailLines = 20;
constexpr size_t kTailBytes = 4096;
// A notification has room for a few lines.
constexpr size_t kNotifiedLines = 4;
constexpr size_t kNotifiedBytes = 400;
constexpr std::chrono::seconds kStillRunningAfter{2};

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

std::string FirstLines(const std::string& text, size_t count) {
  size_t end = 0;
  for (size_t lines = 0; end < text.size() && lines < count; ++lines) {
    const size_t newline = text.find('\n', end);
    end = newline == std::string::npos ? text.size() : newline + 1;
  }
  std::string first = text.substr(0, std::min(end, kNotifiedBytes));
  while (!first.empty() && first.back() == '\n') first.pop_back();
  return first;
}

bool Allowed(NotifyMode mode) { return mode == NotifyMode::kAlways || (mode == NotifyMode::kWithoutTerminal && isatty(2) == 0); }

}  // namespace

uint32_t Notify(const std::string& summary, const std::string& body, const std::string& icon, NotifyMode mode,
                uint32_t replaces) {
  if (!Allowed(mode)) return 0;
  DesktopNotification notification;
  notification.summary = summary;
  notification.body = body;
  notification.icon = icon;
  notification.replaces = replaces;
  std::string error;
  const std::optional<uint32_t> shown = ShowDesktopNotification(notification, &error);
  if (!shown) PrintError("cannot show a notification: " + error);
  return shown.value_or(0);
}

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
                   NotifyMode mode, uint32_t replaces) {
  std::string message = title + ": " + reason;
  const std::string tail = stderr_tail ? LastLines(*stderr_tail, kTailLines) : std::string();
  if (!tail.empty()) message += "\nThe script's standard error ended with:\n" + tail;
  PrintError(message);

  std::string body = reason.substr(0, reason.find('\n'));
  if (!tail.empty()) body += "\n" + FirstLines(tail, kNotifiedLines);
  Notify(title, body, "dialog-error", mode, replaces);
}

RequestProgress::RequestProgress(const std::string& title, NotifyMode mode) {
  if (!Allowed(mode)) return;
  waiter_ = std::thread([this, title, mode] {
    std::unique_lock lock(mutex_);
    if (finished_changed_.wait_for(lock, kStillRunningAfter, [this] { return finished_; })) return;
    lock.unlock();
    const uint32_t shown = Notify(title, "Still working on the text…", "content-loading-symbolic", mode);
    lock.lock();
    shown_ = shown;
  });
}

RequestProgress::~RequestProgress() { Finish(); }

uint32_t RequestProgress::Finish() {
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  finished_changed_.notify_all();
  if (waiter_.joinable()) waiter_.join();
  const std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace vantrel::tool

#include "platform/zenity.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "platform/log.h"
#include "platform/memfd.h"

namespace vantrel::zenity {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> FindUsableZenity() {
  if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
    NSLog("Cannot show a dialog: neither DISPLAY nor WAYLAND_DISPLAY is set");
    return std::nullopt;
  }
  // A name searched on PATH: only its absolute entries are tried.
  auto zenity = FindOnPath("zenity");
  if (!zenity) NSLog("Cannot show a dialog: zenity is not on the PATH");
  return zenity;
}

std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<Window> Window::Open(const std::string& program, const std::vector<std::string>& arguments,
                                   std::string_view input,
                                   const std::optional<std::map<std::string, std::string>>& environment) {
  // All there before the window shows: zenity fills its list as it reads.
  Result<UniqueFd> rows = MakeSealedMemfd(input);
  if (rows && lseek(rows->get(), 0, SEEK_SET) != 0) rows = SystemError::FromErrno("lseek");
  if (!rows) {
    NSLog("Cannot start " + program + ": " + rows.error().Describe());
    return std::nullopt;
  }
  ChildOptions options;
  options.program = program;
  options.arguments = arguments;
  options.environment = environment;
  options.input = ChildInput::kDescriptor;
  options.input_fd = rows->get();
  // GTK's warnings would otherwise fill the service's log.
  options.errors = ChildErrors::kDiscarded;
  Result<Child> child = Child::Start(options);
  if (!child) {
    NSLog("Cannot start " + program + ": " + child.error().Describe());
    return std::nullopt;
  }
  return Window(std::move(*child));
}

Window& Window::operator=(Window&& other) noexcept {
  if (this != &other) {
    Close();
    child_ = std::move(other.child_);
    collected_ = std::move(other.collected_);
  }
  return *this;
}

Window::~Window() { Close(); }

void Window::Close() {
  if (!child_) return;
  child_->Signal(SIGKILL);
  child_->Wait({});
  child_.reset();
}

std::optional<Exit> Window::WaitForExit(double timeout_seconds, const StopConditions& stop, bool* stopped) {
  if (!child_) return std::nullopt;
  StopConditions wait = stop;
  wait.at_deadline = AtDeadline::kReturn;
  if (timeout_seconds >= 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(timeout_seconds));
    if (!wait.deadline || until < *wait.deadline) wait.deadline = until;
  }
  // zenity closes its standard output only as it ends.
  Exchanged exchanged = child_->Exchange(wait);
  collected_ += exchanged.output;
  if (exchanged.stopped != Stopped::kNo) {
    // Only our own time-out leaves the window open for a later call.
    const bool past_stop_deadline = stop.deadline && std::chrono::steady_clock::now() >= *stop.deadline;
    if (exchanged.stopped == Stopped::kCancelled || past_stop_deadline) {
      Close();
      if (stopped != nullptr) *stopped = true;
    }
    return std::nullopt;
  }
  const ChildExit end = child_->Wait({});
  child_.reset();
  Exit exit;
  exit.output = std::move(collected_);
  if (end.how == ChildExit::How::kExited) exit.status = end.code;
  return exit;
}

}  // namespace vantrel::zenity

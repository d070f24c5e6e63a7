// zenity, the program that draws the alert and the notifications: finding it,
// making text safe for it, and one open zenity window as a move-only handle.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace vantrel::zenity {

// The full path of the zenity to start, when a window can be shown at all.
// nullopt, after logging one line saying why, when neither DISPLAY nor
// WAYLAND_DISPLAY is set or no zenity is found on the absolute PATH entries.
// Without a display zenity would only fail after a while, like a Cancel.
std::optional<std::string> FindUsableZenity();

// For text that zenity reads as Pango markup and then backslash-processes
// (--list's --text): "&", "<", ">" become entities and "\" is doubled, so any
// path shows as it is instead of making zenity drop the whole message.
std::string EscapeMarkup(std::string_view text);

struct Exit {
  int status = -1;     // zenity's exit code; -1 when a signal ended it
  std::string output;  // everything it wrote on its standard output
};

// One running zenity. Destroying a window that is still open closes it (the
// process is killed) and collects the process, so nothing is left behind.
class Window {
 public:
  // Starts `program` with `arguments` directly, no shell: `input` on its
  // standard input (then end of file), standard output captured, standard
  // error on /dev/null, in `environment` (nullopt: ours). nullopt (logged)
  // if it cannot start.
  static std::optional<Window> Open(const std::string& program, const std::vector<std::string>& arguments,
                                    std::string_view input = {},
                                    const std::optional<std::map<std::string, std::string>>& environment = {});

  Window(Window&& other) noexcept = default;
  Window& operator=(Window&& other) noexcept;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  // Waits until zenity has ended, for at most `timeout_seconds` (no limit when
  // negative), and collects it. nullopt when it is still open at the
  // deadline (a later call waits on) or was already waited for. `stop` (a
  // request's deadline and cancel) closes the window instead: nullopt, and
  // *stopped set when given.
  std::optional<Exit> WaitForExit(double timeout_seconds, const StopConditions& stop = {}, bool* stopped = nullptr);

 private:
  explicit Window(Child child) : child_(std::move(child)) {}
  void Close();

  std::optional<Child> child_;
  std::string collected_;  // its output so far
};

}  // namespace vantrel::zenity

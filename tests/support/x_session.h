// A private X server for the dialog tests, and xdotool answering zenity the
// way a person would.
#pragma once

#include <optional>
#include <string>

#include "support/xvfb.h"

namespace vantrel::test {

// Xvfb on a display number it picks itself (-displayfd); DISPLAY points at it
// and WAYLAND_DISPLAY is unset while it lives. Stopped and reaped at the end.
class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Empty when the server could not be started.
  const std::string& display() const { return server_.display(); }

 private:
  std::optional<std::string> saved_display_;
  std::optional<std::string> saved_wayland_display_;
  Xvfb server_{"1280x1024x24"};
};

// The id of the visible window whose title matches `title_regex`, waiting up
// to 20 seconds for it; empty when none came.
std::string WaitForWindow(const std::string& title_regex);
// Whether a visible window with such a title is there now.
bool WindowIsShown(const std::string& title_regex);

// In zenity's radio list Return does not confirm; the buttons are reached by Tab.
void PressPickScript(const std::string& window);
void PressCancel(const std::string& window);
// A click on the radio button of the list's second (last) row.
void ClickSecondRow(const std::string& window);
void PressReturn(const std::string& window);

}  // namespace vantrel::test

#include "support/x_session.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace vantrel::test {
namespace {

std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void RestoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

ProcessResult Xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"/usr/bin/env", "timeout", "20", "xdotool"});
  return RunProcess(arguments);
}

}  // namespace

XSession::XSession() : saved_display_(GetEnv("DISPLAY")), saved_wayland_display_(GetEnv("WAYLAND_DISPLAY")) {
  if (server_.display().empty()) return;
  setenv("DISPLAY", server_.display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
}

XSession::~XSession() {
  RestoreEnv("DISPLAY", saved_display_);
  RestoreEnv("WAYLAND_DISPLAY", saved_wayland_display_);
}

std::string WaitForWindow(const std::string& title_regex) {
  const ProcessResult found = Xdotool({"search", "--sync", "--onlyvisible", "--name", title_regex});
  return found.out.substr(0, found.out.find('\n'));
}

bool WindowIsShown(const std::string& title_regex) {
  return !Xdotool({"search", "--onlyvisible", "--name", title_regex}).out.empty();
}

void PressPickScript(const std::string& window) {
  Xdotool({"windowfocus", "--sync", window, "key", "--delay", "100", "Tab", "Tab", "Return"});
}

void PressCancel(const std::string& window) {
  Xdotool({"windowfocus", "--sync", window, "key", "--delay", "100", "Tab", "Return"});
}

void PressReturn(const std::string& window) { Xdotool({"windowfocus", "--sync", window, "key", "Return"}); }

namespace {

int WindowHeight(const std::string& window) {
  std::istringstream geometry(Xdotool({"getwindowgeometry", "--shell", window}).out);
  int height = 0;
  for (std::string line; std::getline(geometry, line);) {
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  return height;
}

}  // namespace

void ClickSecondRow(const std::string& window) {
  // With the prompt's several lines of text the list has just its two rows
  // and sits right above the buttons: the last row's radio button is at a
  // fixed place from the window's bottom left corner. A window just mapped
  // may still change size on a busy machine, so wait until its height holds.
  int height = WindowHeight(window);
  for (int tries = 0; tries < 50; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int again = WindowHeight(window);
    if (again == height && height > 0) break;
    height = again;
  }
  Xdotool({"windowfocus", "--sync", window});
  Xdotool({"mousemove", "--sync", "--window", window, "27", std::to_string(height - 59), "click", "1"});
}

}  // namespace vantrel::test

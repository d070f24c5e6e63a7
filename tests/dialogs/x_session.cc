#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char** environ;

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
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  // Xvfb writes the display number it took to fd 3 once it accepts clients.
  std::vector<std::string> argv = {"/usr/bin/env", "Xvfb", "-displayfd", "3", "-nolisten", "tcp",
                                   "-screen",      "0",    "1280x1024x24"};
  std::vector<char*> args;
  for (auto& argument : argv) args.push_back(argument.data());
  args.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(ready[0]);
    return;
  }
  std::string number;
  pollfd entry{ready[0], POLLIN, 0};
  char buffer[32];
  while (number.find('\n') == std::string::npos && poll(&entry, 1, 20000) > 0) {
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) return;
  display_ = ":" + number.substr(0, number.find('\n'));
  setenv("DISPLAY", display_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
}

XSession::~XSession() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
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

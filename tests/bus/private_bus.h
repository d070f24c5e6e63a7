// A dbus-daemon of our own, for tests and benchmarks: a session bus whose only
// activation folder is the private XDG_DATA_HOME's, in a folder of its own.
// Header-only, with no test framework, so the benchmarks can use it too.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/eintr.h"

namespace vantrel::test {

struct PrivateBusOptions {
  // Lets callers of any user id connect (the socket and the policy allow them).
  bool allow_other_users = false;
};

class PrivateBus {
 public:
  // Lays out <root>/home, <root>/data (XDG_DATA_HOME), <root>/system-data
  // (XDG_DATA_DIRS, empty) and the bus's config, starts the daemon with that
  // environment (services it starts inherit it) and sets the same variables
  // in this process. The daemon's standard error, where the services it
  // starts log, goes to log(). Throws std::runtime_error when it cannot start.
  PrivateBus(const std::string& root, PrivateBusOptions options = {}) : root_(root) {
    namespace fs = std::filesystem;
    fs::create_directories(root_ + "/home");
    fs::create_directories(ActivationFolder());
    fs::create_directories(root_ + "/system-data");
    if (options.allow_other_users) chmod(root_.c_str(), 0755);
    const std::string config = root_ + "/bus.conf";
    std::ofstream(config) << ConfigText(options);

    environment_ = {{"HOME", root_ + "/home"},
                    {"XDG_DATA_HOME", root_ + "/data"},
                    {"XDG_DATA_DIRS", root_ + "/system-data"}};
    Start(config);
    environment_["DBUS_SESSION_BUS_ADDRESS"] = address_;
    for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
  }

  ~PrivateBus() { Stop(); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Ends the daemon; the services it serves see their bus go away.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    RetryOnEintr([&] { return waitpid(pid_, &status, 0); });
    pid_ = -1;
  }

  const std::string& address() const { return address_; }
  // What a process under test needs in its environment to use this bus.
  const std::map<std::string, std::string>& environment() const { return environment_; }
  std::string DataHome() const { return root_ + "/data"; }
  std::string ServiceFolder() const { return root_ + "/data/vantrel/Services"; }
  std::string ActivationFolder() const { return root_ + "/data/dbus-1/services"; }
  std::string LogPath() const { return root_ + "/bus.log"; }

 private:
  std::string ConfigText(const PrivateBusOptions& options) const {
    std::string text =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <keep_umask/>\n"
        "  <listen>unix:path=" + root_ + "/bus</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <servicedir>" + ActivationFolder() + "</servicedir>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n";
    if (options.allow_other_users) text += "    <allow user=\"*\"/>\n";
    // The limits of a desktop session bus (Debian's session.conf).
    text +=
        "  </policy>\n"
        "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
        "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
        "  <limit name=\"max_message_size\">1000000000</limit>\n"
        "  <limit name=\"service_start_timeout\">120000</limit>\n"
        "  <limit name=\"auth_timeout\">240000</limit>\n"
        "</busconfig>\n";
    return text;
  }

  void Start(const std::string& config) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env.erase("DBUS_SESSION_BUS_ADDRESS");
    for (const auto& [name, value] : environment_) env[name] = value;
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings = {"dbus-daemon", "--config-file=" + config, "--print-address", "--nofork"};
    std::vector<char*> argv;
    for (std::string& argument : argv_strings) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int log_fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The daemon ends with this process even when it crashes, and takes the
      // services it started with it: nothing of a test outlives it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      dup2(null_fd, 0);
      dup2(out[1], 1);
      dup2(log_fd, 2);
      execvpe("dbus-daemon", argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    close(null_fd);
    close(log_fd);
    if (pid_ < 0) {
      close(out[0]);
      throw std::runtime_error("cannot start dbus-daemon");
    }
    // The daemon prints its address once it listens.
    char c;
    while (true) {
      const ssize_t n = RetryOnEintr([&] { return read(out[0], &c, 1); });
      if (n <= 0 || c == '\n') break;
      address_ += c;
    }
    close(out[0]);
    if (address_.empty()) {
      Stop();
      throw std::runtime_error("dbus-daemon did not start; see " + LogPath());
    }
  }

  std::string root_;
  std::map<std::string, std::string> environment_;
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace vantrel::test

#include "session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/eintr.h"

namespace vantrel::bench {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::abort();
}

}  // namespace

SessionBus::SessionBus(const std::string& root) : root_(root) {
  std::filesystem::create_directories(root_ + "/home");
  std::filesystem::create_directories(ActivationFolder());
  std::filesystem::create_directories(root_ + "/system-data");
  const std::string config = root_ + "/bus.conf";
  // A desktop session bus's limits (Debian's session.conf), one servicedir.
  std::ofstream(config) << "<busconfig><type>session</type><keep_umask/>"
                        << "<listen>unix:path=" << root_ << "/bus</listen><auth>EXTERNAL</auth>"
                        << "<servicedir>" << ActivationFolder() << "</servicedir>"
                        << "<policy context=\"default\"><allow send_destination=\"*\"/>"
                        << "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
                        << "<limit name=\"max_message_size\">1000000000</limit>"
                        << "<limit name=\"max_incoming_bytes\">1000000000</limit>"
                        << "<limit name=\"max_outgoing_bytes\">1000000000</limit></busconfig>\n";
  setenv("HOME", (root_ + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root_ + "/system-data").c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) Fail("pipe2 failed");
  // The services the daemon starts log to its standard error: kept out of the report.
  const int log = open((root_ + "/bus.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) Fail("cannot open the bus's log");
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The daemon, and the services it started, end with the benchmark even
    // when it aborts.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(out[1], 1);
    dup2(log, 2);
    execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config).c_str(), "--print-address", "--nofork",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(log);
  if (pid_ < 0) Fail("cannot start dbus-daemon");
  // The daemon prints its address once it listens.
  std::string address;
  char c;
  while (true) {
    const ssize_t n = RetryOnEintr([&] { return read(out[0], &c, 1); });
    if (n <= 0 || c == '\n') break;
    address += c;
  }
  close(out[0]);
  if (address.empty()) Fail("dbus-daemon did not start");
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

SessionBus::~SessionBus() {
  kill(pid_, SIGTERM);
  int status = 0;
  RetryOnEintr([&] { return waitpid(pid_, &status, 0); });
}

}  // namespace vantrel::bench

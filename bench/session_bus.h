// The benchmark's own session bus: a dbus-daemon whose only activation folder
// is the one in its root, started with HOME and the XDG data folders moved
// into that root (in this process too, so the services it starts and the
// requests made here use it).
#pragma once

#include <sys/types.h>

#include <string>

namespace vantrel::bench {

class SessionBus {
 public:
  // Aborts when the daemon cannot start.
  explicit SessionBus(const std::string& root);
  // Ends the daemon; the services it started see their bus go away.
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  std::string ServiceFolder() const { return root_ + "/data/vantrel/Services"; }
  std::string ActivationFolder() const { return root_ + "/data/dbus-1/services"; }

 private:
  std::string root_;
  pid_t pid_ = -1;
};

}  // namespace vantrel::bench

// The benchmark's world: a private session bus, the service under test (its
// script a compiled cat) among a few other installed bundles, and the
// do-nothing service the bus can start for comparison.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/sd_bus_handles.h"
#include "bus/service_requests.h"

namespace vantrel::bench {

class SessionBus;

inline constexpr char kTitle[] = "Bench";
inline constexpr char kPortName[] = "bench";

class BenchBus {
 public:
  // `bin` holds vantrel, vantrel-service and bench_do_nothing. Aborts when
  // the bus or the bundles cannot be set up.
  explicit BenchBus(const std::string& bin);
  ~BenchBus();

  // A request through the library, as a running requester makes it; aborts
  // unless the service answers.
  std::string Request(const std::string& text);

  // Starts the do-nothing service and returns once it owns its name.
  void StartDoNothing();
  void StopDoNothing();
  // Ends the service under test, if it runs, and waits until its name is free.
  void StopService();
  // The pid of the running service under test.
  pid_t ServicePid();

  const std::string& script() const { return script_; }
  const std::string& vantrel() const { return vantrel_; }
  const std::string& root() const { return root_; }

 private:
  void Stop(const std::string& name);

  std::string root_;
  std::unique_ptr<SessionBus> bus_;
  std::string script_;
  std::string vantrel_;
  std::string do_nothing_name_ = "org.vantrel.Bench.DoNothing";
  std::optional<ServiceConnection> connection_;
  SdBus control_;
};

}  // namespace vantrel::bench

// Tells whether the requester of the request in hand is still on the bus,
// while the service's own connection is busy serving that request.
#pragma once

#include <chrono>
#include <string>

#include "platform/sd_bus_handles.h"
#include "platform/unique_fd.h"

namespace vantrel {

// A second connection of the service that only listens for a name leaving
// the bus. The bus is asked about a requester only once its request has
// lasted kStartAfter: most requests are answered sooner, and a requester
// that left before then is still told of then. Run-loop thread only.
class RequesterWatch {
 public:
  static constexpr std::chrono::milliseconds kStartAfter{50};

  // The process's one watch; its connection is opened on first need.
  static RequesterWatch& Shared();

  // Watches `unique_name` from now on (instead of any earlier name). false
  // when there is nothing to watch with; Gone() then stays false.
  bool Watch(const std::string& unique_name);
  // Readable when the watch is due to start or news about the name may have
  // come (a set of both); then ask Gone().
  int fd() const { return ready_.get(); }
  // Starts the watch when due, takes in what came, and answers whether the
  // name has left the bus.
  bool Gone();

 private:
  RequesterWatch();
  bool Start();
  static int OnNameOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*);
  static int OnNameHasOwner(sd_bus_message* reply, void* userdata, sd_bus_error*);

  UniqueFd ready_;  // epoll set of `timer_` and the connection
  UniqueFd timer_;  // fires when the watch is due to start
  SdBus bus_;
  SdBusSlot match_;           // declared after `bus_`, so released before it
  SdBusSlot owner_question_;  // NameHasOwner, while its answer is awaited
  std::string due_;           // the name to watch once the timer fires
  std::chrono::steady_clock::time_point due_at_;
  std::string watched_;  // the unique name the match is for
  bool gone_ = false;
};

}  // namespace vantrel

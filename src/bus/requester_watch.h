// Tells whether the requester of the request in hand is still on the bus,
// while the service's own connection is busy serving that request.
#pragma once

#include <string>

#include "platform/sd_bus_handles.h"

namespace vantrel {

// A second connection of the service that only listens for a name leaving
// the bus. Run-loop thread only.
class RequesterWatch {
 public:
  // The process's one watch; its connection is opened on first use.
  static RequesterWatch& Shared();

  // Watches `unique_name` from now on (instead of any earlier name). false
  // when there is no connection to watch with; gone() then stays false.
  bool watch(const std::string& unique_name);
  // Readable when news about the name may have come; -1 without a connection.
  int fd() const;
  // Takes in what came and answers whether the name has left the bus.
  bool gone();

 private:
  RequesterWatch() = default;
  static int OnNameOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*);
  static int OnNameHasOwner(sd_bus_message* reply, void* userdata, sd_bus_error*);

  SdBus bus_;
  SdBusSlot match_;           // declared after `bus_`, so released before it
  SdBusSlot owner_question_;  // NameHasOwner, while its answer is awaited
  std::string watched_;       // the unique name the match is for
  bool gone_ = false;
};

}  // namespace vantrel

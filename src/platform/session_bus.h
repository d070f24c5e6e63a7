// The user's session bus as the desktop parts reach it: a connection of
// their own, and whether a well-known name has an owner now.
//
// Threads: any; each connection belongs to the thread that opened it.
#pragma once

#include <optional>
#include <string>

#include "platform/sd_bus_handles.h"

namespace vantrel {

// nullopt, with `reason` set, when there is no session bus.
std::optional<SdBus> OpenSessionBus(std::string* reason);

// Whether `name` is owned on `bus` now (asking never starts its service).
bool NameHasOwner(sd_bus* bus, const char* name);

}  // namespace vantrel

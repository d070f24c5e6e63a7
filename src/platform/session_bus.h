// The user's session bus as the desktop parts reach it: a connection of
// their own, and whether a well-known name has an owner now.
//
// Threads: any; each connection belongs to the thread that opened it.
#pragma once

#include "base/result.h"
#include "platform/sd_bus_handles.h"

namespace vantrel {

// A connection of its own to the session bus; the error is
// sd_bus_open_user's when there is none.
Result<SdBus> OpenSessionBus();

// Whether `name` is owned on `bus` now (asking never starts its service).
bool NameHasOwner(sd_bus* bus, const char* name);

}  // namespace vantrel

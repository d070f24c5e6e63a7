// The numbers a service bundle may set for how it is served: how long it
// stays idle, how large a request may be, how long a request may take.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "formats/property_list.h"

namespace vantrel {

// VantrelIdleExitSeconds: how long the service waits for a request before it
// ends. Default 300; nullopt for 0, which means never.
std::optional<std::chrono::seconds> IdleExitAfter(const plist::Dictionary& info);

// VantrelMaxRequestBytes: how many bytes one request's pasteboard may hold
// in all. Default 1 GiB.
size_t MaxRequestBytes(const plist::Dictionary& info);

// The service entry's NSTimeout: milliseconds, as a string of digits (the
// way Mac bundles carry it) or an integer. nullopt when absent, zero or
// malformed: no deadline.
std::optional<std::chrono::milliseconds> EntryTimeout(const plist::Dictionary& entry);

}  // namespace vantrel

// Room for a whole payload (a selection of many megabytes) in a string.
// Fresh memory is paid for per page on first touch, and on a virtual machine
// each 4 KiB page costs tens of microseconds: a 64 MiB string takes half a
// second or more to fill, the same string on 2 MiB pages a few milliseconds.
#pragma once

#include <cstddef>
#include <string>

namespace vantrel {

// Reserves room in `bytes` for at least `size` bytes (what it holds stays)
// and, for a payload of a huge page or more, asks the kernel to back that
// room with huge pages. The allocator maps a block this large on its own, so
// the advice touches nothing else; where the kernel says no (transparent huge
// pages off), the room is the same on ordinary pages.
void ReserveForPayload(std::string& bytes, size_t size);

}  // namespace vantrel

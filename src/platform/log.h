// NSLog: one diagnostic line on standard error, never on standard output.
#pragma once

#include <string_view>

namespace vantrel {

// Writes "2026-12-15 12:34:56.789 <process name>[<pid>:<tid>] <message>\n" with
// one write(2), so lines from a child and the service never interleave.
void NSLog(std::string_view message);

}  // namespace vantrel

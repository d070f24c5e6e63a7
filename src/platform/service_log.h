// Where a service's log lines are kept for the user to find: the user's
// journal where one runs, else a file per service under the state folder.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The journal field that names the service a line came from.
inline constexpr char kServiceLogField[] = "VANTREL_SERVICE";

// The name a bundle's log lines are kept under: the bundle folder's name
// without its ".service" extension ("/x/Make Uppercase.service" gives
// "Make Uppercase").
std::string ServiceLogName(std::string_view bundle_path);

// $XDG_STATE_HOME/vantrel/<name>.log ($XDG_STATE_HOME defaults to
// ~/.local/state). When it passes kServiceLogFileLimit bytes it is renamed to
// the same path with ".1" added, and a new one begins.
std::string ServiceLogFile(std::string_view name);
inline constexpr long kServiceLogFileLimit = 1 << 20;

// Whether the journal's socket is there to take lines.
bool JournalRuns();

// From now on this process's NSLog lines are also kept under `name`: sent to
// the journal (with kServiceLogField=name), or appended to ServiceLogFile(name)
// when the journal does not take them. Standard error then still gets each
// line unless it is /dev/null or the journal itself, so no line is kept twice.
// Call on the main thread before any other thread starts.
void KeepServiceLog(std::string_view name);

// Delivers one NSLog line: `line` is the whole formatted line ending in a
// newline, `message` its message part. Any thread; failures drop the line.
void DeliverLogLine(std::string_view line, std::string_view message);

}  // namespace vantrel

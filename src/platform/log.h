// NSLog: one diagnostic line on standard error, never on standard output.
#pragma once

#include <sys/time.h>

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Writes "2026-12-15 12:34:56.789 <process name>[<pid>:<tid>] <message>\n" with
// one write(2), so lines from a child and the service never interleave. A
// service also keeps its lines for `vantrel log` (platform/service_log.h).
void NSLog(std::string_view message);

// One NSLog line, newline included, for a line written at `when` by that
// process and thread (also how `vantrel log` shows lines kept in the journal).
std::string LogLine(const timeval& when, std::string_view process_name, long pid, long tid, std::string_view message);
// While it lives, every line NSLog writes on this thread is also appended to
// `lines` (without its newline): the log of the request in hand, for the
// requester. Captures do not nest; the newest one wins until it ends.
class ScopedLogCapture {
 public:
  explicit ScopedLogCapture(std::vector<std::string>* lines);
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

 private:
  std::vector<std::string>* previous_;
};

}  // namespace vantrel

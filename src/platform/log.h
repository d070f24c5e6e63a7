// Diagnostic lines on standard error, never on standard output (NSLog).
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <deque>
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
// The log lines of one request, kept for its requester: only the last
// kRequestLogLimit bytes of them (a single longer line keeps its end), each
// valid UTF-8. One thread.
class RequestLog {
 public:
  static constexpr size_t kLimit = 64 * 1024;
  void Add(std::string_view line);
  std::vector<std::string> lines() const { return {lines_.begin(), lines_.end()}; }

 private:
  std::deque<std::string> lines_;
  size_t bytes_ = 0;
};

// NSLog for a line written while serving a request: also kept in
// `request_log` when the requester asked for its log (non-null).
void NSLog(std::string_view message, RequestLog* request_log);

}  // namespace vantrel

#include "platform/log.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "base/strings.h"
#include "platform/process_info.h"
#include "platform/service_log.h"

namespace vantrel {

void RequestLog::Add(std::string_view line) {
  std::string text = ReplaceInvalidUtf8(line);
  if (text.size() > kLimit) {
    // Its end, from the first whole character on.
    size_t start = text.size() - kLimit;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    text.erase(0, start);
  }
  lines_.push_back(std::move(text));
  bytes_ += lines_.back().size();
  while (bytes_ > kLimit) {
    bytes_ -= lines_.front().size();
    lines_.pop_front();
  }
}

std::string LogLine(const timeval& when, std::string_view process_name, long pid, long tid, std::string_view message) {
  tm local{};
  localtime_r(&when.tv_sec, &local);
  char stamp[64];
  const size_t length = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char millis[8];
  snprintf(millis, sizeof millis, ".%03d", static_cast<int>(when.tv_usec / 1000));

  std::string line(stamp, length);
  line += millis;
  line += ' ';
  line += process_name;
  line += '[' + std::to_string(pid) + ':' + std::to_string(tid) + "] ";
  line += message;
  line += '\n';
  return line;
}

void NSLog(std::string_view message) { NSLog(message, nullptr); }

void NSLog(std::string_view message, RequestLog* request_log) {
  timeval now{};
  gettimeofday(&now, nullptr);
  ProcessInfo& process = ProcessInfo::processInfo();
  const std::string line = LogLine(now, process.processName(), process.processIdentifier(),
                                   static_cast<long>(syscall(SYS_gettid)), message);
  if (request_log != nullptr) request_log->Add(std::string_view(line).substr(0, line.size() - 1));
  DeliverLogLine(line, message);
}

}  // namespace vantrel

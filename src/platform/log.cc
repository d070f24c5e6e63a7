#include "platform/log.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/process_info.h"
#include "platform/service_log.h"

namespace vantrel {
namespace {

thread_local std::vector<std::string>* captured_lines = nullptr;

}  // namespace

ScopedLogCapture::ScopedLogCapture(std::vector<std::string>* lines) : previous_(captured_lines) { captured_lines = lines; }

ScopedLogCapture::~ScopedLogCapture() { captured_lines = previous_; }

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

void NSLog(std::string_view message) {
  timeval now{};
  gettimeofday(&now, nullptr);
  ProcessInfo& process = ProcessInfo::processInfo();
  const std::string line = LogLine(now, process.processName(), process.processIdentifier(),
                                   static_cast<long>(syscall(SYS_gettid)), message);
  if (captured_lines != nullptr) captured_lines->push_back(line.substr(0, line.size() - 1));
  DeliverLogLine(line, message);
}

}  // namespace vantrel

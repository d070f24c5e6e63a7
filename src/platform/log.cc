#include "platform/log.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/process_info.h"

namespace vantrel {
namespace {

thread_local std::vector<std::string>* captured_lines = nullptr;

}  // namespace

ScopedLogCapture::ScopedLogCapture(std::vector<std::string>* lines) : previous_(captured_lines) { captured_lines = lines; }

ScopedLogCapture::~ScopedLogCapture() { captured_lines = previous_; }

void NSLog(std::string_view message) {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char stamp[64];
  const size_t length = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char millis[8];
  snprintf(millis, sizeof millis, ".%03d", static_cast<int>(now.tv_usec / 1000));

  ProcessInfo& process = ProcessInfo::processInfo();
  std::string line(stamp, length);
  line += millis;
  line += ' ';
  line += process.processName();
  line += '[' + std::to_string(process.processIdentifier()) + ':' +
          std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] ";
  line += message;
  if (captured_lines != nullptr) captured_lines->push_back(line);
  line += '\n';

  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to log to; the line is dropped
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace vantrel

#include "platform/process_info.h"

#include <sys/prctl.h>
#include <unistd.h>

#include "platform/whole_file.h"

extern char** environ;

namespace vantrel {
namespace {

// The kernel keeps a process's arguments and environment within a quarter
// of its stack limit; this is far above any real one.
constexpr std::size_t kLargestCommandLine = std::size_t{1} << 30;

}  // namespace

ProcessInfo& ProcessInfo::processInfo() {
  static ProcessInfo instance;
  return instance;
}

ProcessInfo::ProcessInfo() {
  // Not through a C++ stream: the first one builds the whole C++ locale,
  // which costs every start of the service far more than this read.
  Result<std::string> read = ReadWholeFile("/proc/self/cmdline", kLargestCommandLine);
  const std::string all = read ? std::move(*read) : std::string();
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find('\0', start);
    arguments_.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::string program = arguments_.empty() ? std::string() : arguments_.front();
  const size_t slash = program.rfind('/');
  process_name_ = slash == std::string::npos ? program : program.substr(slash + 1);
}

std::map<std::string, std::string> ProcessInfo::environment() const {
  std::map<std::string, std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    result.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return result;
}

pid_t ProcessInfo::processIdentifier() const { return getpid(); }

void ProcessInfo::setProcessName(const std::string& name) {
  process_name_ = name;
  prctl(PR_SET_NAME, name.substr(0, 15).c_str(), 0, 0, 0);
}

}  // namespace vantrel

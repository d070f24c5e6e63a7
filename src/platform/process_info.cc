#include "platform/process_info.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace vantrel {

ProcessInfo& ProcessInfo::processInfo() {
  static ProcessInfo instance;
  return instance;
}

ProcessInfo::ProcessInfo() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

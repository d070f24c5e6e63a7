// The running process's arguments, environment, id and name (NSProcessInfo).
#pragma once

#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vantrel {

class ProcessInfo {
 public:
  // The one instance of the process, made on first use.
  static ProcessInfo& processInfo();

  // The program path first, then the arguments, as the kernel recorded them.
  const std::vector<std::string>& arguments() const { return arguments_; }
  // The environment as it is now (read afresh at every call).
  std::map<std::string, std::string> environment() const;
  pid_t processIdentifier() const;

  // Starts as the executable's file name. Setting it also renames the main
  // thread for the kernel (prctl, first 15 bytes), so ps and top show it.
  const std::string& processName() const { return process_name_; }
  void setProcessName(const std::string& name);

 private:
  ProcessInfo();
  std::vector<std::string> arguments_;
  std::string process_name_;
};

}  // namespace vantrel

// Starting whole programs for the benchmark's command-line cases, with
// posix_spawn and no shell, so the floor and our side pay alike for it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vantrel::bench {

struct Redirects {
  int stdin_fd = -1;   // -1: /dev/null
  int stdout_fd = -1;  // -1: /dev/null
  int stderr_fd = 2;   // -1: /dev/null
};

// Starts `argv` (argv[0] a path) with the benchmark's own environment; aborts
// when it cannot.
pid_t StartProgram(const std::vector<std::string>& argv, Redirects redirects);

// Waits for `pid`; aborts unless it exited 0. Its resource usage (peak RSS)
// goes to `usage` when given.
void AwaitSuccess(pid_t pid, rusage* usage = nullptr);

inline void RunProgram(const std::vector<std::string>& argv, Redirects redirects = {}) {
  AwaitSuccess(StartProgram(argv, redirects));
}

}  // namespace vantrel::bench

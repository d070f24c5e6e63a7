// Peak memory of one request across everything that holds it: the requester,
// the service, the scripts the service starts, and the memory files passed
// between them (which no process's resident set counts unless mapped).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <thread>

namespace vantrel::bench {

class RequestMemory {
 public:
  // Resets the running service's peak resident set and starts sampling the
  // service's children and memory files (every ~0.2 ms, on a thread of its own).
  explicit RequestMemory(pid_t service);
  ~RequestMemory();
  RequestMemory(const RequestMemory&) = delete;
  RequestMemory& operator=(const RequestMemory&) = delete;

  void WatchRequester(pid_t requester) { requester_ = requester; }

  // Stops sampling. The sum of the requester's peak, the service's, its
  // children's and the memory files' at their largest, in MiB: an upper
  // bound, since the peaks need not coincide. The requester's peak is
  // sampled like the children's, not taken from its rusage: a program
  // started by posix_spawn has the peak of its parent (this benchmark, which
  // made the 64 MiB selection) in ru_maxrss, carried over at exec.
  double FinishMiB();

 private:
  void Sample();

  const pid_t service_;
  std::atomic<pid_t> requester_ = 0;
  std::atomic<bool> stop_ = false;
  std::map<pid_t, size_t> child_peaks_;
  size_t requester_peak_ = 0;
  size_t memfd_peak_ = 0;
  std::thread sampler_;
};

}  // namespace vantrel::bench

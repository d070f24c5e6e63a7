// Repeated timings of one side of a comparison, and how two sides are run
// interleaved so that load from elsewhere falls on both alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace vantrel::bench {

class Samples {
 public:
  void Add(double value) { values_.push_back(value); }
  bool empty() const { return values_.empty(); }
  double Min() const { return *std::min_element(values_.begin(), values_.end()); }
  double Median() const {
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    const size_t middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  }

 private:
  std::vector<double> values_;
};

// Milliseconds `work` takes.
template <typename Work>
double TimeMs(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs `ours` and `floor` `repetitions` times each, alternating which goes
// first, with `prepare` (untimed) before every single run.
template <typename Prepare, typename Ours, typename Floor>
void Interleave(size_t repetitions, Prepare prepare, Ours ours, Floor floor, Samples* ours_ms, Samples* floor_ms) {
  for (size_t i = 0; i < repetitions; ++i) {
    for (int side = 0; side < 2; ++side) {
      prepare();
      if ((side == 0) == (i % 2 == 0)) {
        ours_ms->Add(TimeMs(ours));
      } else {
        floor_ms->Add(TimeMs(floor));
      }
    }
  }
}

inline void Nothing() {}

}  // namespace vantrel::bench

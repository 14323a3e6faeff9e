#pragma once
// The median wall time of a step, after one warm-up run.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace quorin::bench {

inline double median_ms(int runs, const std::function<void()>& run) {
  run();  // warm the caches
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace quorin::bench

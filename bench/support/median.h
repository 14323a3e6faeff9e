#pragma once
// Median wall times of steps, after one warm-up run of each.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace quorin::bench {

inline double time_ms(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

inline double median_of(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

inline double median_ms(int runs, const std::function<void()>& run) {
  run();  // warm the caches
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(time_ms(run));
  return median_of(std::move(times));
}

// The steps take turns, run by run, so that load from elsewhere on the machine falls on all of
// them alike and their ratio stays meaningful.
inline std::vector<double> interleaved_medians_ms(int runs,
                                                  const std::vector<std::function<void()>>& steps) {
  for (const auto& step : steps) step();
  std::vector<std::vector<double>> times(steps.size());
  for (int i = 0; i < runs; ++i)
    for (size_t s = 0; s < steps.size(); ++s) times[s].push_back(time_ms(steps[s]));
  std::vector<double> out;
  for (auto& t : times) out.push_back(median_of(std::move(t)));
  return out;
}

}  // namespace quorin::bench

#pragma once

// Timing helpers shared by the benchmarks. Stateless; safe from any thread.

#include <algorithm>
#include <chrono>
#include <vector>

namespace tessaravine::bench {

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Wall time of one call of `work`, in milliseconds.
template <class F>
double time_ms(F&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tessaravine::bench

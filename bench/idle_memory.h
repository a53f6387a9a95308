#pragma once

// Resident memory of the benchmark process while it sits idle after a large
// piece of work, with the application's idle trim running.

#include <chrono>
#include <cstdio>
#include <thread>

#include "shared/util/allocator.h"

namespace tessaravine::bench {

// Prints the resident memory now and after up to `wait` of idleness: the
// first moment it is at most `target_mb`, or where it stands at the end.
inline void print_idle_memory(const char* label, double target_mb,
                              std::chrono::milliseconds wait = std::chrono::seconds(10)) {
  constexpr double kMb = 1024.0 * 1024.0;
  const double busy = static_cast<double>(resident_bytes()) / kMb;
  const auto start = std::chrono::steady_clock::now();
  double now = busy;
  double waited = 0;
  for (;;) {
    now = static_cast<double>(resident_bytes()) / kMb;
    waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (now <= target_mb || waited * 1000 >= static_cast<double>(wait.count())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("%s: resident %.0f MB right after, %.0f MB after %.1f s idle (target <= %.0f MB within %.0f s)\n", label,
              busy, now, waited, target_mb, static_cast<double>(wait.count()) / 1000);
}

}  // namespace tessaravine::bench

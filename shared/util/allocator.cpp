#include "shared/util/allocator.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace tessaravine {

namespace {

std::atomic<std::uint64_t> heap_uses{0};

struct Releases {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> work;
};

Releases& releases() {
  static Releases* all = new Releases;  // never destroyed: the trimmer may outlive static destruction
  return *all;
}

void run_releases() {
  Releases& all = releases();
  std::lock_guard lock(all.mutex);
  for (auto& [id, release] : all.work) {
    try {
      release();
    } catch (...) {
      // Releasing only saves memory.
    }
  }
}

void give_back_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void trim_when_idle(const std::stop_token& stop, std::chrono::milliseconds quiet) {
  using Clock = std::chrono::steady_clock;
  // Half the quiet spell between looks: memory goes back at most 1.5x
  // `quiet` after the last mark, and an idle process wakes rarely.
  const auto tick = std::max(quiet / 2, std::chrono::milliseconds(10));
  std::mutex mutex;
  std::condition_variable_any wake;
  std::uint64_t seen = heap_uses.load(std::memory_order_relaxed);
  Clock::time_point last_change = Clock::now();
  bool pending = false;
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait_for(lock, stop, tick, [] { return false; });
    if (stop.stop_requested()) return;
    std::uint64_t now_uses = heap_uses.load(std::memory_order_relaxed);
    if (now_uses != seen) {
      seen = now_uses;
      last_change = Clock::now();
      pending = true;
    } else if (pending && Clock::now() - last_change >= quiet) {
#if defined(__GLIBC__)
      // The threads' own arenas give back the free memory at their top only
      // when a block freed there meets a threshold: low while the releases
      // free their pages, so the arenas of threads that read a long result
      // shrink too, not only the main one.
      mallopt(M_TRIM_THRESHOLD, kIdleTrimThreshold);
#endif
      run_releases();
      give_back_free_memory();
#if defined(__GLIBC__)
      mallopt(M_TRIM_THRESHOLD, kBusyTrimThreshold);
#endif
      pending = false;
      // The releases' own database calls are not new work.
      seen = heap_uses.load(std::memory_order_relaxed);
    }
  }
}

}  // namespace

void note_heap_use() noexcept { heap_uses.fetch_add(1, std::memory_order_relaxed); }

void start_idle_trim(std::chrono::milliseconds quiet) {
  // Stopped and joined when the process exits normally.
  static std::jthread trimmer([quiet](std::stop_token stop) {
    try {
      trim_when_idle(stop, quiet);
    } catch (...) {
      // Trimming only saves memory; the process goes on without it.
    }
  });
}

std::uint64_t add_idle_release(std::function<void()> release) {
  Releases& all = releases();
  std::lock_guard lock(all.mutex);
  all.work.emplace_back(all.next_id, std::move(release));
  return all.next_id++;
}

void remove_idle_release(std::uint64_t id) {
  Releases& all = releases();
  std::lock_guard lock(all.mutex);
  std::erase_if(all.work, [id](const auto& entry) { return entry.first == id; });
}

std::size_t resident_bytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  unsigned long pages_total = 0, pages_resident = 0;
  int read = std::fscanf(file, "%lu %lu", &pages_total, &pages_resident);
  std::fclose(file);
  if (read != 2) return 0;
  return static_cast<std::size_t>(pages_resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace tessaravine

#include "shared/util/allocator.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>
#include <memory>
#include <vector>

#include "shared/util/background.h"

namespace tessaravine {

namespace {

std::atomic<std::uint64_t> heap_uses{0};

struct Releases {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> work;
};

Releases& releases() {
  static Releases* all = new Releases;  // never destroyed: a trim may outlive static destruction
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

using Clock = std::chrono::steady_clock;

std::atomic<int> works_in_progress{0};
std::atomic<Clock::rep> last_work_ended{0};

// The trim's own state, used by its runs one after another.
struct Trim {
  std::chrono::milliseconds quiet{};
  std::uint64_t seen = 0;
  Clock::time_point last_change = Clock::now();
  bool pending = false;

  // One look: memory goes back once `quiet` has passed since the last mark
  // with no work in progress.
  void look() {
    const std::uint64_t now_uses = heap_uses.load(std::memory_order_relaxed);
    if (now_uses != seen || works_in_progress.load(std::memory_order_acquire) > 0) {
      seen = now_uses;
      last_change = Clock::now();
      pending = true;
      return;
    }
    if (!pending || Clock::now() - last_change < quiet) return;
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
};

}  // namespace

void note_heap_use() noexcept { heap_uses.fetch_add(1, std::memory_order_relaxed); }

WorkInProgress::WorkInProgress() noexcept {
  works_in_progress.fetch_add(1, std::memory_order_acq_rel);
  note_heap_use();
}

WorkInProgress::~WorkInProgress() {
  if (!active_) return;
  note_heap_use();
  last_work_ended.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  works_in_progress.fetch_sub(1, std::memory_order_acq_rel);
}

bool idle_for(std::chrono::milliseconds quiet) noexcept {
  if (works_in_progress.load(std::memory_order_acquire) > 0) return false;
  const Clock::time_point ended{Clock::duration(last_work_ended.load(std::memory_order_relaxed))};
  return Clock::now() - ended >= quiet;
}

void start_idle_trim(std::chrono::milliseconds quiet) {
  static std::mutex mutex;
  static background::Repeating trimmer;
  std::lock_guard lock(mutex);
  auto trim = std::make_shared<Trim>();
  trim->quiet = quiet;
  trim->seen = heap_uses.load(std::memory_order_relaxed);
  // Half the quiet spell between looks: memory goes back at most 1.5x
  // `quiet` after the last mark, and an idle process wakes rarely.
  const auto tick = std::max(quiet / 2, std::chrono::milliseconds(10));
  trimmer = background::Repeating("tv-idle-trim", tick, [trim] { trim->look(); });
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

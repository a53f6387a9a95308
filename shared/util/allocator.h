#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessaravine {

// The process's allocator settings, made once at start before any thread.
//
// A large reply holds a lot of memory while it is built: a listing of
// 100,000 bookmarks about 180 MB of records and text. By default glibc gives
// every thread an arena of its own, takes blocks of more than a few MB
// straight from the system and gives freed memory back as soon as the top of
// the heap is free, so each listing, on whichever worker takes it, faulted
// all of those pages in again one by one. Here threads share a few arenas
// (one alone would leave the threads that read one long search result in
// parts waiting for its lock more than they work; the price is that a
// listing right after another, on another thread, may fault its pages in
// again), large blocks come from the main one, and up to 256 MB of free
// memory is kept for the next request, so repeated listings stay fast. Kept memory is given
// back once the process has been idle for a moment (start_idle_trim).
// Small blocks are not kept in the allocator's "fast" lists: a listing frees
// a million small texts at once, and the next large request would first
// merge every one of them (a tenth of a listing's time).
// Elsewhere the allocator is left as it is.
// Free memory at the top of an arena above this much goes back to the
// system while the process is busy; while it is idle, above the other.
inline constexpr int kBusyTrimThreshold = 256 << 20;
inline constexpr int kIdleTrimThreshold = 128 << 10;

inline void configure_allocator() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 8);
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, kBusyTrimThreshold);
  mallopt(M_MXFAST, 0);
#endif
}

// Marks work that may allocate much (a database call, a reply being built):
// the idle trim waits for a quiet spell after the last mark. Cheap enough
// to call on every request.
void note_heap_use() noexcept;

// Marks a request or a command in progress for as long as it lives, from
// its arrival until its reply is written: the idle trim never runs while one
// is, and waits for a quiet spell after the last one ends. Movable, so that
// work which ends on another thread carries it along.
class WorkInProgress {
 public:
  WorkInProgress() noexcept;
  ~WorkInProgress();
  WorkInProgress(WorkInProgress&& other) noexcept : active_(other.active_) { other.active_ = false; }
  WorkInProgress& operator=(WorkInProgress&&) = delete;
  WorkInProgress(const WorkInProgress&) = delete;
  WorkInProgress& operator=(const WorkInProgress&) = delete;

 private:
  bool active_ = true;
};

// Whether no request or command is in progress, and none was for `quiet`.
bool idle_for(std::chrono::milliseconds quiet) noexcept;

// Starts (or, called again, restarts with the new spell) the background
// task that gives the free memory the allocator keeps back to the system
// when no work has been marked for `quiet`, once after each busy spell.
// Without it the memory of one large listing (hundreds of MB) stays
// resident while the app sits idle.
void start_idle_trim(std::chrono::milliseconds quiet = std::chrono::seconds(2));

// Work the idle trim runs first, on the trim's thread, such as dropping a
// database connection's page cache: memory the allocator counts as in use.
// The id is for remove_idle_release, which waits for a run in progress.
std::uint64_t add_idle_release(std::function<void()> release);
void remove_idle_release(std::uint64_t id);

// Resident memory of this process in bytes (0 where it can't be read).
std::size_t resident_bytes();

}  // namespace tessaravine

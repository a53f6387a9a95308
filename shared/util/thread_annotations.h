#pragma once

// Clang's thread-safety analysis (-Wthread-safety): what a lock guards and
// which functions take, need or give back which lock, checked as the code
// compiles. The macros are empty for other compilers. Mutex and MutexLock
// are a plain mutex and its scoped lock with those annotations (the standard
// library's are not annotated). Safe from any thread.

#include <mutex>

#if defined(__clang__)
#define TV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TV_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TV_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TV_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TV_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) TV_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) TV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) TV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS TV_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace tessaravine {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

// Holds `mutex` for its lifetime; constructed with std::adopt_lock, takes
// over a lock the caller already holds.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  MutexLock(Mutex& mutex, std::adopt_lock_t) REQUIRES(mutex) : mutex_(mutex) {}
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace tessaravine

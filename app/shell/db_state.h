#pragma once

// The desktop application's one database connection and its lock. Safe from
// any thread: every use goes through the lock.

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "shared/db/sqlite.h"
#include "shared/util/allocator.h"
#include "shared/util/result.h"

namespace tessaravine::app {

// The desktop application's one database connection behind one lock. Command
// handlers, HTTP handlers and the backup scheduler share it through
// std::shared_ptr<DbState>. A holder that fails with an exception leaves the
// lock poisoned: every later use reports a database error instead of working
// on a connection in an unknown state.
class DbState {
 public:
  static constexpr const char* kPoisonedMessage = "poisoned lock: another task failed inside";

  // Once the app goes idle, the pages a large listing brought into the
  // connection's cache are dropped with the allocator's kept memory.
  explicit DbState(db::Connection connection)
      : connection_(std::move(connection)), idle_release_(add_idle_release([this] { release_cache(); })) {}
  ~DbState() { remove_idle_release(idle_release_); }
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  // Runs `work(connection)` under the lock. `work` returns a Result<T>; a
  // database failure thrown out of it becomes AppError::from_db_error, any
  // other exception poisons the lock and propagates.
  template <class F>
  auto with(F&& work) -> decltype(work(std::declval<db::Connection&>())) {
    // Database work is what allocates much: the idle trim waits until it stops.
    struct MarkHeapUse {
      MarkHeapUse() { note_heap_use(); }
      ~MarkHeapUse() { note_heap_use(); }
    } mark;
    std::unique_lock lock = acquire();
    if (poisoned_) return AppError::database(kPoisonedMessage);
    try {
      return work(connection_);
    } catch (const db::Error& error) {
      return AppError::from_db_error(error);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  // Holders keep the lock for a few microseconds, far less than it costs a
  // thread to sleep in the kernel and be woken again, so a waiter first
  // retries for a short while.
  std::unique_lock<std::mutex> acquire() const {
    std::unique_lock lock(mutex_, std::try_to_lock);
    for (int i = 0; i < 200 && !lock.owns_lock(); ++i) {
      std::this_thread::yield();
      lock.try_lock();
    }
    if (!lock.owns_lock()) lock.lock();
    return lock;
  }

  // Skipped while the connection is in use: the app is not idle then.
  void release_cache() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && !poisoned_) sqlite3_db_release_memory(connection_.raw());
  }

  mutable std::mutex mutex_;
  bool poisoned_ = false;
  db::Connection connection_;
  std::uint64_t idle_release_ = 0;
};

}  // namespace tessaravine::app

#pragma once

// The desktop application's database connections and their locks. Safe from
// any thread: every use goes through a lock.

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "shared/db/open.h"
#include "shared/db/page_cache.h"
#include "shared/db/search.h"
#include "shared/db/search_upkeep.h"
#include "shared/db/sqlite.h"
#include "shared/db/write_ahead_log.h"
#include "shared/util/allocator.h"
#include "shared/util/background.h"
#include "shared/util/result.h"
#include "shared/util/thread_annotations.h"

namespace tessaravine::app {

// The desktop application's database: the one connection that writes, behind
// the write lock, and read-only connections to the same file behind the read
// lock. Command handlers, HTTP handlers and the backup scheduler share it
// through std::shared_ptr<DbState>.
//
// Writers take turns on the main connection; one may hold it for many
// seconds (an import writes a million rows in one transaction), and the
// others queue behind it. Reads never wait for a writer: the file is in WAL
// mode, so a read-only connection reads the last committed state while a
// write goes on, and sees every write committed before it starts. Reads take
// turns among themselves, as listings and searches fill much memory. A holder
// that fails with an exception leaves the state poisoned: every later use
// reports a database error instead of working on a connection in an unknown
// state.
class DbState {
  // First, so that the annotations below can name them.
  Mutex write_mutex_;
  Mutex read_mutex_;

 public:
  static constexpr const char* kPoisonedMessage = "poisoned lock: another task failed inside";
  static constexpr const char* kClosedMessage = "the database is closed: the application is quitting";

  // Once the app goes idle, the connections' caches are cut back to a few
  // tens of MB (release_cache) with the allocator's kept memory. Rows
  // written to a database file, by this process or another, are taken into
  // the text index in the background (db::SearchIndexUpkeep). The first two
  // read-only connections are opened in the background at once: each open
  // derives the key (a tenth of a second or more), which the first listing
  // or search would otherwise wait for.
  explicit DbState(db::Connection connection)
      : connection_(std::move(connection)),
        written_(sqlite3_total_changes64(connection_.raw())),
        idle_release_(add_idle_release([this] { release_cache(); })) {
    if (path_.empty()) return;
    upkeep_ = std::make_unique<db::SearchIndexUpkeep>(
        path_, [this](const std::function<void(db::Connection&)>& batch) { return run_upkeep(batch); });
    readers_opening_ = background::start("tv-open-readers", [this] {
      MutexLock lock(read_mutex_);
      open_readers(kReadersOpenedAtOnce);
    });
  }
  ~DbState() {
    readers_opening_.cancel();
    upkeep_.reset();
    remove_idle_release(idle_release_);
  }
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  // Runs `work(connection)` on the main connection under the write lock: for
  // changes, and for reads that a change decides on. `work` returns a
  // Result<T>; a database failure thrown out of it becomes
  // AppError::from_db_error, any other exception poisons the state and
  // propagates.
  template <class F>
  auto with(F&& work) EXCLUDES(write_mutex_) {
    // Database work is what allocates much: the idle trim waits until it stops.
    WorkInProgress busy;
    lock_soon(write_mutex_);
    MutexLock lock(write_mutex_, std::adopt_lock);
    auto result = run_guarded(work, connection_);
    // What the work wrote goes into the text index soon.
    note_writes();
    return result;
  }

  // Runs `work(connection)`, which only reads, on a read-only connection
  // under the read lock, as `with` does otherwise. Where there is none (a
  // database in memory, or none could be opened) it runs on the main
  // connection under the write lock.
  template <class F>
  auto read(F&& work) -> decltype(work(std::declval<db::Connection&>())) {
    return read_on([&](db::Connection& conn, const db::HelperConnections&) { return work(conn); });
  }

  // Like `read`, giving `work` a helper as well: another read-only
  // connection, for reading beside the first on another thread (see
  // db::read_rows_with_tags); null where there is none.
  template <class F>
  auto read_with_helper(F&& work) -> decltype(work(std::declval<db::Connection&>(), std::declval<db::Connection*>())) {
    return read_on([&](db::Connection& conn, const db::HelperConnections& helpers) {
      auto first = helpers.first(1);
      return work(conn, first.empty() ? nullptr : first.front());
    });
  }

  // The same with every helper, each opened when `work` first asks for it:
  // a read that can be split runs on them all at once (see
  // db::search_with_tag_refs), and one that needs none opens none. None
  // where there are none.
  template <class F>
  auto read_with_helpers(F&& work)
      -> decltype(work(std::declval<db::Connection&>(), std::declval<const db::HelperConnections&>())) {
    return read_on(std::forward<F>(work));
  }

  bool poisoned() const { return poisoned_; }

  // The end of the database's use in this process, when the application
  // quits: the background upkeep ends; then, once the write under way is
  // done (it finishes or rolls back) and the read under way too, the
  // read-only connections are closed, the write-ahead log is copied into the
  // file and emptied (closing alone leaves it while the browser host has the
  // file open), and the connection is closed. Every later use reports a
  // database error.
  void close() EXCLUDES(write_mutex_, read_mutex_) {
    readers_opening_.cancel();
    std::unique_ptr<db::SearchIndexUpkeep> ending;
    {
      MutexLock lock(write_mutex_);
      ending = std::move(upkeep_);
    }
    ending.reset();  // its batch under way takes the write lock
    MutexLock write(write_mutex_);
    if (closed_) return;
    closed_ = true;
    {
      MutexLock read(read_mutex_);
      reader_list_.clear();
      readers_.clear();
    }
    if (!poisoned_) db::truncate_log(connection_);
    connection_.close();
  }

 private:
  // Holders mostly keep a lock for a few microseconds, far less than it
  // costs a thread to sleep in the kernel and be woken again, so a waiter
  // first retries for a short while.
  static void lock_soon(Mutex& mutex) ACQUIRE(mutex) {
    for (int i = 0; i < 200; ++i) {
      if (mutex.try_lock()) return;
      std::this_thread::yield();
    }
    mutex.lock();
  }

  template <class F>
  auto run_guarded(F& work, db::Connection& conn) -> decltype(work(conn)) {
    if (poisoned_) return AppError::database(kPoisonedMessage);
    if (closed_) return AppError::database(kClosedMessage);
    try {
      return work(conn);
    } catch (const db::Error& error) {
      return AppError::from_db_error(error);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // `work(reader, helpers)` on the first reader, the other readers its
  // helpers.
  template <class F>
  auto read_on(F&& work) EXCLUDES(read_mutex_, write_mutex_) {
    WorkInProgress busy;
    {
      lock_soon(read_mutex_);
      MutexLock lock(read_mutex_, std::adopt_lock);
      if (std::span<db::Connection* const> first = open_readers(1); !first.empty()) {
        // Called by `work` on this thread, under the read lock held here.
        const db::HelperConnections helpers(
            [this](std::size_t wanted) NO_THREAD_SAFETY_ANALYSIS { return open_readers(wanted + 1).subspan(1); });
        auto on_readers = [&](db::Connection& conn) { return work(conn, helpers); };
        return run_guarded(on_readers, *first.front());
      }
    }
    return with([&](db::Connection& conn) { return work(conn, db::HelperConnections()); });
  }

  // After work on the main connection.
  void note_writes() REQUIRES(write_mutex_) {
    if (closed_) return;
    const std::int64_t total = sqlite3_total_changes64(connection_.raw());
    if (total == written_) return;
    written_ = total;
    if (upkeep_) upkeep_->wake();
  }

  // One batch of the text index's upkeep on the main connection, under the
  // write lock; its own writes are no news to the upkeep.
  bool run_upkeep(const std::function<void(db::Connection&)>& batch) EXCLUDES(write_mutex_) {
    MutexLock lock(write_mutex_);
    if (poisoned_ || closed_) return false;
    try {
      batch(connection_);
    } catch (const db::Error&) {
      return false;
    }
    written_ = sqlite3_total_changes64(connection_.raw());
    return true;
  }

  // Once the app is idle, the read-only connections keep at most
  // kIdleReadCacheBytes of cached pages between them, each the most
  // recently used part of its own in proportion to what it holds, and the
  // main connection kIdleWriteCacheBytes of its own: a large reply's rows
  // go, while the pages the next search reads again (the text index, the
  // upper levels of the tables, the rows of a recent search in a small
  // collection) mostly stay, as each page read back costs its decryption.
  // Connections in use are skipped: the app is not idle then.
  // (Each lock is taken only if it is free, which the analysis can't follow.)
  void release_cache() NO_THREAD_SAFETY_ANALYSIS {
    std::unique_lock<Mutex> write(write_mutex_, std::try_to_lock);
    if (write.owns_lock() && !poisoned_ && !closed_) {
      db::Connection* main[] = {&connection_};
      db::keep_recent_pages(main, kIdleWriteCacheBytes);
    }
    std::unique_lock<Mutex> read(read_mutex_, std::try_to_lock);
    if (!read.owns_lock() || poisoned_) return;
    db::keep_recent_pages(reader_list_, kIdleReadCacheBytes);
  }

  static constexpr std::int64_t kIdleReadCacheBytes = std::int64_t{64} << 20;
  static constexpr std::int64_t kIdleWriteCacheBytes = std::int64_t{16} << 20;

  // What a listing reads on: its rows on the first, their tags on the second.
  static constexpr std::size_t kReadersOpenedAtOnce = 2;

  // One fewer than the cores, at most seven: a long search result is read
  // in that many parts beside the first reader.
  static inline const std::size_t kMostHelpers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8) - 1;

  // The first `wanted` read-only connections (as many as could be opened).
  // Each is opened at its first use, under the read lock, and tried once;
  // several at once, as each open derives the key. A small read needs only
  // the first, a listing two, so the others wait for the first search that
  // reads in parts. The list never moves: a span given out stays valid.
  std::span<db::Connection* const> open_readers(std::size_t wanted) REQUIRES(read_mutex_) {
    wanted = std::min(wanted, kMostHelpers + 1);
    if (readers_tried_ < wanted && !path_.empty() && !closed_) {
      std::vector<std::optional<db::Connection>> opened(wanted - readers_tried_);
      background::run_parts("tv-open-reader", opened.size(), [&](std::size_t i) { opened[i] = open_reader(path_); });
      reader_list_.reserve(kMostHelpers + 1);
      for (auto& reader : opened) {
        if (!reader) continue;
        readers_.push_back(std::make_unique<db::Connection>(std::move(*reader)));
        reader_list_.push_back(readers_.back().get());
      }
      readers_tried_ = wanted;
    }
    return std::span<db::Connection* const>(reader_list_).first(std::min(wanted, reader_list_.size()));
  }

  static std::optional<db::Connection> open_reader(const std::string& path) noexcept {
    try {
      auto opened = open_encrypted_db_read_only(path);
      if (!opened) return std::nullopt;
      // As large as the main connection's: the first reads every listing,
      // the second the tag links beside it, each one part of a long search
      // result.
      opened->execute_batch("PRAGMA cache_size = -131072");
      return std::move(opened).value();
    } catch (...) {
      return std::nullopt;
    }
  }

  std::atomic<bool> poisoned_ = false;
  std::atomic<bool> closed_ = false;
  db::Connection connection_ GUARDED_BY(write_mutex_);
  // The file the readers open; empty for a database in memory.
  const std::string path_ = connection_.path();
  std::vector<std::unique_ptr<db::Connection>> readers_ GUARDED_BY(read_mutex_);
  std::vector<db::Connection*> reader_list_ GUARDED_BY(read_mutex_);
  std::size_t readers_tried_ GUARDED_BY(read_mutex_) = 0;
  std::int64_t written_ GUARDED_BY(write_mutex_) = 0;  // the connection's changes, as last seen
  std::unique_ptr<db::SearchIndexUpkeep> upkeep_ GUARDED_BY(write_mutex_);
  std::uint64_t idle_release_ = 0;
  background::Task readers_opening_;
};

}  // namespace tessaravine::app

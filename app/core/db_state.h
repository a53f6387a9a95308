#pragma once

// The desktop application's database connection and its lock. Safe from
// any thread: every use goes through the lock.

#include <sqlite3.h>

#include <algorithm>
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
#include "shared/db/search.h"
#include "shared/db/search_upkeep.h"
#include "shared/db/sqlite.h"
#include "shared/db/write_ahead_log.h"
#include "shared/util/allocator.h"
#include "shared/util/background.h"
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
  static constexpr const char* kClosedMessage = "the database is closed: the application is quitting";

  // Once the app goes idle, the pages a large listing brought into the
  // connection's cache are dropped with the allocator's kept memory. Rows
  // written to a database file, by this process or another, are taken into
  // the text index in the background (db::SearchIndexUpkeep).
  explicit DbState(db::Connection connection)
      : connection_(std::move(connection)),
        written_(sqlite3_total_changes64(connection_.raw())),
        idle_release_(add_idle_release([this] { release_cache(); })) {
    if (const std::string path = connection_.path(); !path.empty())
      upkeep_ = std::make_unique<db::SearchIndexUpkeep>(
          path, [this](const std::function<void(db::Connection&)>& batch) { return run_upkeep(batch); });
  }
  ~DbState() {
    upkeep_.reset();
    remove_idle_release(idle_release_);
  }
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  // Runs `work(connection)` under the lock. `work` returns a Result<T>; a
  // database failure thrown out of it becomes AppError::from_db_error, any
  // other exception poisons the lock and propagates.
  template <class F>
  auto with(F&& work) -> decltype(work(std::declval<db::Connection&>())) {
    // Database work is what allocates much: the idle trim waits until it stops.
    WorkInProgress busy;
    std::unique_lock lock = acquire();
    if (poisoned_) return AppError::database(kPoisonedMessage);
    if (closed_) return AppError::database(kClosedMessage);
    // What the work wrote goes into the text index soon, whatever follows.
    struct NoteWrites {
      DbState& db;
      ~NoteWrites() { db.note_writes(); }
    } note{*this};
    try {
      return work(connection_);
    } catch (const db::Error& error) {
      return AppError::from_db_error(error);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // Like `with`, giving `work` a second, read-only connection to the same
  // file as well, for reading beside the first on another thread (see
  // db::read_rows_with_tags); null where there is none (a database in
  // memory, or one that could not be opened). It is used under the same lock.
  template <class F>
  auto with_helper(F&& work) -> decltype(work(std::declval<db::Connection&>(), std::declval<db::Connection*>())) {
    return with([&](db::Connection& conn) {
      auto first = helpers(1);
      return work(conn, first.empty() ? nullptr : first.front());
    });
  }

  // The same with every helper connection, each opened when `work` first
  // asks for it: a read that can be split runs on them all at once (see
  // db::search_with_tag_refs), and one that needs none opens none. None
  // where there are none.
  template <class F>
  auto with_helpers(F&& work)
      -> decltype(work(std::declval<db::Connection&>(), std::declval<const db::HelperConnections&>())) {
    return with([&](db::Connection& conn) {
      const db::HelperConnections opened_at_first_use([this](std::size_t wanted) { return helpers(wanted); });
      return work(conn, opened_at_first_use);
    });
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

  // The end of the database's use in this process, when the application
  // quits: the background upkeep ends; then, once the work that holds the
  // lock is done (a write finishes or rolls back), the helpers are closed,
  // the write-ahead log is copied into the file and emptied (closing alone
  // leaves it while the browser host has the file open), and the connection
  // is closed. Every later use reports a database error.
  void close() {
    std::unique_ptr<db::SearchIndexUpkeep> ending;
    {
      std::unique_lock lock = acquire();
      ending = std::move(upkeep_);
    }
    ending.reset();  // its batch under way takes the lock
    std::unique_lock lock = acquire();
    if (closed_) return;
    closed_ = true;
    helper_list_.clear();
    helpers_.clear();
    if (!poisoned_) db::truncate_log(connection_);
    connection_.close();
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

  // Under the lock, after work on the connection.
  void note_writes() {
    const std::int64_t total = sqlite3_total_changes64(connection_.raw());
    if (total == written_) return;
    written_ = total;
    if (upkeep_) upkeep_->wake();
  }

  // One batch of the text index's upkeep on the connection, under the
  // lock; its own writes are no news to the upkeep.
  bool run_upkeep(const std::function<void(db::Connection&)>& batch) {
    std::unique_lock lock = acquire();
    if (poisoned_ || closed_) return false;
    try {
      batch(connection_);
    } catch (const db::Error&) {
      return false;
    }
    written_ = sqlite3_total_changes64(connection_.raw());
    return true;
  }

  // Skipped while the connection is in use: the app is not idle then.
  void release_cache() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || poisoned_ || closed_) return;
    keep_recent_pages(connection_);
    // The first helper reads beside every listing; the others only the
    // parts of a long search result, which the next one reads afresh.
    for (std::size_t i = 0; i < helpers_.size(); ++i) {
      if (i == 0) keep_recent_pages(*helpers_[i]);
      else sqlite3_db_release_memory(helpers_[i]->raw());
    }
  }

  // Drops the cached pages but the most recently used few megabytes: what
  // a large reply read goes, while the text index's pages and the upper
  // levels of the tables, which the next search reads again, mostly stay
  // (each page read back costs its decryption). Shrinking the cache drops
  // the least recently used pages; its size is then set back.
  static void keep_recent_pages(db::Connection& conn) {
    constexpr int kKeptKib = 16 * 1024;
    try {
      const auto size = conn.query_scalar<std::int64_t>("PRAGMA cache_size");
      conn.execute_batch("PRAGMA cache_size = -" + std::to_string(kKeptKib));
      conn.execute_batch("PRAGMA cache_size = " + std::to_string(size));
    } catch (const db::Error&) {
      sqlite3_db_release_memory(conn.raw());
    }
  }

  // One fewer than the cores, at most seven: a long search result is read
  // in that many parts beside the main connection.
  static inline const std::size_t kMostHelpers =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8) - 1;

  // The first `wanted` helpers (as many as could be opened). Each is opened
  // at its first use, under the lock, and tried once; several at once, as
  // each open derives the key. A listing needs only the first, so the others
  // wait for the first search that reads in parts.
  std::span<db::Connection* const> helpers(std::size_t wanted) {
    wanted = std::min(wanted, kMostHelpers);
    const std::string path = connection_.path();
    if (helpers_tried_ < wanted && !path.empty()) {
      std::vector<std::optional<db::Connection>> opened(wanted - helpers_tried_);
      background::run_parts("tv-open-helper", opened.size(), [&](std::size_t i) { opened[i] = open_helper(path); });
      for (auto& helper : opened) {
        if (!helper) continue;
        helpers_.push_back(std::make_unique<db::Connection>(std::move(*helper)));
        helper_list_.push_back(helpers_.back().get());
      }
      helpers_tried_ = wanted;
    }
    return std::span<db::Connection* const>(helper_list_).first(std::min(wanted, helper_list_.size()));
  }

  static std::optional<db::Connection> open_helper(const std::string& path) noexcept {
    try {
      auto opened = open_encrypted_db_read_only(path);
      if (!opened) return std::nullopt;
      // As large as the main connection's: the first reads the tag links
      // of every listing, each one part of a long search result.
      opened->execute_batch("PRAGMA cache_size = -131072");
      return std::move(opened).value();
    } catch (...) {
      return std::nullopt;
    }
  }

  mutable std::mutex mutex_;
  bool poisoned_ = false;
  bool closed_ = false;
  db::Connection connection_;
  std::vector<std::unique_ptr<db::Connection>> helpers_;
  std::vector<db::Connection*> helper_list_;
  std::size_t helpers_tried_ = 0;
  std::int64_t written_ = 0;  // the connection's changes, as last seen
  std::unique_ptr<db::SearchIndexUpkeep> upkeep_;
  std::uint64_t idle_release_ = 0;
};

}  // namespace tessaravine::app

#pragma once

// The upkeep of a database file in the background: the rows that any
// writer (this process's commands and routes, the browser host in its own
// process) added or changed are taken into the text index soon after they
// are written, in small batches, and a large write-ahead log is cut back
// once the app has been idle for a moment. It runs on the background pool
// (task "tv-index-upkeep"). The batches are written through the owner's
// connection under the owner's lock, so that they never come between a
// read and a write of the owner's transactions (which would then fail as
// busy); a request waits at most for one batch. Noticing other writers and
// cutting the log back use a connection of its own. Safe from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/db/sqlite.h"
#include "shared/util/background.h"

namespace tessaravine::db {

class SearchIndexUpkeep {
 public:
  // Looks every `period` whether another connection has written; wake()
  // looks at once.
  static constexpr std::chrono::milliseconds kPeriod{1000};
  // Rows per write transaction: a writer waits for one batch at most.
  static constexpr std::int64_t kBatch = 2000;
  // Idle this long, the log is cut back when it has grown past its limit.
  static constexpr std::chrono::milliseconds kIdleForLog{2000};

  // Runs `work` on the connection the owner writes through, under the
  // owner's lock; false when it could not.
  using WithWriter = std::function<bool(const std::function<void(Connection&)>& work)>;

  // For the database file at `path` (its schema made by the caller before).
  SearchIndexUpkeep(std::string path, WithWriter with_writer, std::chrono::milliseconds period = kPeriod);
  // Waits for a batch in progress.
  ~SearchIndexUpkeep();
  SearchIndexUpkeep(const SearchIndexUpkeep&) = delete;
  SearchIndexUpkeep& operator=(const SearchIndexUpkeep&) = delete;

  // This process wrote: look now rather than at the next period.
  void wake() const { task_.wake(); }

 private:
  struct State;
  std::shared_ptr<State> state_;
  background::Repeating task_;
};

}  // namespace tessaravine::db

#include "shared/db/search_upkeep.h"

#include <sqlite3.h>

#include <utility>

#include "shared/db/open.h"
#include "shared/db/search.h"
#include "shared/db/write_ahead_log.h"
#include "shared/util/allocator.h"

namespace tessaravine::db {

struct SearchIndexUpkeep::State {
  std::string path;
  WithWriter with_writer;
  std::optional<Connection> conn;  // for noticing writes and the log
  std::int64_t seen_version = -1;  // another connection's commits change it
  bool more = true;                // rows were left at the last look

  // One look, on the pool.
  void look() {
    if (!conn && !open()) return;
    const auto version = conn->query_scalar<std::int64_t>("PRAGMA data_version");
    if (version != seen_version || more) {
      seen_version = version;
      take_in_rows();
    }
    if (idle_for(kIdleForLog) && log_bytes(*conn) > 2 * kLogSizeLimit) truncate_log(*conn);
  }

  bool open() {
    auto opened = open_encrypted_db(path);
    if (!opened.ok()) return false;
    conn = std::move(opened).value();
    // Readers that keep the log (a long search) are not waited for: the
    // next look tries again.
    sqlite3_busy_timeout(conn->raw(), 200);
    return true;
  }

  // Batch after batch until none is left, the owner's lock let go between
  // them.
  void take_in_rows() {
    for (;;) {
      bool left = true;
      const bool ran = with_writer([&](Connection& writer) {
        auto taken = index_pending_rows(writer, kBatch);
        left = !taken.ok() || *taken;
      });
      more = !ran || left;
      if (!ran || !left) return;
    }
  }
};

SearchIndexUpkeep::SearchIndexUpkeep(std::string path, WithWriter with_writer, std::chrono::milliseconds period)
    : state_(std::make_shared<State>()) {
  state_->path = std::move(path);
  state_->with_writer = std::move(with_writer);
  // The first look comes at once: rows written while the app was closed.
  task_ = background::Repeating("tv-index-upkeep", period, [state = state_] { state->look(); });
  task_.wake();
}

SearchIndexUpkeep::~SearchIndexUpkeep() {
  task_ = {};
  state_->conn.reset();
}

}  // namespace tessaravine::db

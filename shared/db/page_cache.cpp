/*
 * Adds up what the connections' page caches hold and, past the budget, briefly lowers each one's
 * size limit so that SQLite evicts pages.
 */
#include "shared/db/page_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shared/db/error.h"

namespace tessaravine::db {

std::int64_t cached_bytes(Connection& conn) {
  int used = 0, highest = 0;
  sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
  return used;
}

void keep_recent_pages(std::span<Connection* const> connections, std::int64_t budget) {
  std::vector<std::int64_t> used;
  std::int64_t total = 0;
  for (Connection* conn : connections) total += used.emplace_back(cached_bytes(*conn));
  if (total <= budget) return;
  for (std::size_t i = 0; i < connections.size(); ++i) {
    Connection& conn = *connections[i];
    // Caches of 3072 and 1024 KiB under a 2 MiB budget keep 1536 and 512 KiB.
    const std::int64_t kept_kib = std::max<std::int64_t>(used[i] / 1024 * budget / total, 1);
    try {
      // Negative sizes mean KiB, positive ones pages; the sign is kept for restoring.
      const auto size = conn.query_scalar<std::int64_t>("PRAGMA cache_size");
      conn.execute_batch("PRAGMA cache_size = -" + std::to_string(kept_kib));
      conn.execute_batch("PRAGMA cache_size = " + std::to_string(size));
    } catch (const Error&) {
      // This fallback ignores the share and frees whatever it can.
      sqlite3_db_release_memory(conn.raw());
    }
  }
}

}  // namespace tessaravine::db

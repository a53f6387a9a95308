#include "shared/db/backup.h"

#include <sqlite3.h>


namespace tessaravine::db {

void vacuum_into(Connection& conn, const std::string& target) { conn.execute("VACUUM INTO ?1", target); }

std::int64_t count_bookmarks_without_folders(Connection& conn) {
  return conn.query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 0");
}

std::int64_t count_bookmark_rows(Connection& conn) {
  return conn.query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks");
}

SoleAccess take_sole_access(Connection& conn, int busy_ms) {
  sqlite3_busy_timeout(conn.raw(), busy_ms);
  try {
    conn.execute_batch("PRAGMA locking_mode = EXCLUSIVE");
    // Leaving WAL mode needs every other connection gone; it checkpoints the
    // log into the file and deletes it. The exclusive lock is then kept.
    std::string mode = conn.prepare("PRAGMA journal_mode = DELETE").one([](const Row& r) {
      return r.get<std::string>(0);
    });
    if (mode != "delete") return SoleAccess::busy;
    // A rollback-mode file: the first write takes the exclusive lock.
    conn.execute_batch("BEGIN EXCLUSIVE; COMMIT;");
    return SoleAccess::taken;
  } catch (const Error& error) {
    const int primary = error.engine_code() & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? SoleAccess::unreadable : SoleAccess::busy;
  }
}

}  // namespace tessaravine::db

#include "shared/db/backup.h"

#include <sqlite3.h>

#include "shared/db/open.h"
#include "shared/util/text.h"

namespace tessaravine::db {

void vacuum_into(Connection& conn, const std::string& target) { conn.execute("VACUUM INTO ?1", target); }

std::int64_t count_bookmarks_without_folders(Connection& conn) {
  return conn.query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 0");
}

std::int64_t count_bookmark_rows(Connection& conn) {
  return conn.query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks");
}

Result<Connection, Error> open_encrypted_db_read_only(const std::filesystem::path& path) {
  try {
    std::string name = path.native();
    if (!is_valid_utf8(name)) return Error(Error::Kind::InvalidParameter, 0, "Could not convert path to UTF-8");
    if (name.rfind("file:", 0) == 0) name = "./" + name;
    Connection conn = Connection::open_read_only(name);
    try {
      apply_database_key(conn);
    } catch (...) {
      conn.close();
      throw;
    }
    return conn;
  } catch (const Error& error) {
    return error;
  }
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

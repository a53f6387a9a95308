#include "shared/db/write_ahead_log.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

namespace tessaravine::db {

void limit_log_size(Connection& conn) {
  conn.execute_batch("PRAGMA journal_size_limit = " + std::to_string(kLogSizeLimit));
}

bool truncate_log(Connection& conn) {
  int frames = 0;
  int copied = 0;
  if (sqlite3_wal_checkpoint_v2(conn.raw(), "main", SQLITE_CHECKPOINT_PASSIVE, &frames, &copied) != SQLITE_OK)
    return false;
  if (frames < 0) return false;  // not in log mode
  return sqlite3_wal_checkpoint_v2(conn.raw(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t log_bytes(const Connection& conn) {
  const char* file = sqlite3_db_filename(conn.raw(), "main");
  // An in-memory or temporary database has no file name, so it counts as having no log.
  if (file == nullptr || *file == '\0') return 0;
  struct stat info {};
  if (::stat(sqlite3_filename_wal(file), &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace tessaravine::db

#pragma once

// The statements of the backups: the copy, the counts a listing and a
// restore show, and taking a database file for oneself before it is replaced.
// Each works on the caller's connection, which the caller holds for the
// whole call; nothing here takes a lock.

#include <cstdint>
#include <filesystem>
#include <string>

#include "shared/db/error.h"
#include "shared/db/sqlite.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// Writes the whole database, encrypted with the connection's key, into the
// new file `target` (the engine refuses a target that exists and isn't empty).
void vacuum_into(Connection& conn, const std::string& target);

// Rows of `bookmarks` that are not folders.
std::int64_t count_bookmarks_without_folders(Connection& conn);
// Every row of `bookmarks`, folders included.
std::int64_t count_bookmark_rows(Connection& conn);

// Makes `conn` the only user of its file until it is closed: exclusive
// locking, the write-ahead log checkpointed into the file and removed (the
// journal leaves WAL mode). Waits at most `busy_ms` for other connections.
enum class SoleAccess {
  taken,
  busy,        // another connection still has the file open
  unreadable,  // not a database of this key: there is nothing to keep
};
SoleAccess take_sole_access(Connection& conn, int busy_ms);

}  // namespace tessaravine::db

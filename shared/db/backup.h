#pragma once

// The statements of the backups: the copy, the counts a listing and a
// restore show, and taking a database file for oneself before it is replaced.
// Each works on the caller's connection, which the caller holds for the
// whole call; nothing here takes a lock.

#include <cstdint>
#include <filesystem>
#include <optional>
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
  read_only,   // the file, or the folder that holds its log, can't be written
  unreadable,  // not a database of this key: there is nothing to keep
};
SoleAccess take_sole_access(Connection& conn, int busy_ms);

// A digest of every row of every table of the file (its own tables, not the
// engine's), in a stable order: equal for equal content, whatever the file's
// layout, journal or log. A restore compares it to learn whether the
// collection changed since the restore was asked for.
std::string content_stamp(Connection& conn);

// "ok", or the engine's first complaint of PRAGMA quick_check.
std::string quick_check(Connection& conn);

// The first column of the bookmarks table, as every earlier layout had it,
// that the file lacks ("bookmarks" when it has no such table); none when it
// has them all.
std::optional<std::string> bookmarks_shortfall(Connection& conn);

// The first table or column of the current schema that the connection's file
// lacks ("bookmarks.title", "tags"); none when it has them all.
std::optional<std::string> schema_shortfall(Connection& conn);

}  // namespace tessaravine::db

#pragma once

// The names of the database in the data folder and of the files kept beside
// it: the engine's log, shared-memory and journal files, the marker of a
// pending restore and the safety copy a restore keeps while it replaces the
// database. Constants and pure functions; safe from any thread.

#include <array>
#include <filesystem>
#include <string_view>

namespace tessaravine {

inline constexpr std::string_view kDatabaseFileName = "tessaravine.db";
inline constexpr std::string_view kRestoreMarkerFileName = "pending_restore.json";

// What the engine appends to a database's name for the files it keeps beside
// it: the write-ahead log, its shared memory and the rollback journal.
inline constexpr std::string_view kWalSuffix = "-wal";
inline constexpr std::string_view kShmSuffix = "-shm";
inline constexpr std::string_view kJournalSuffix = "-journal";
inline constexpr std::array<std::string_view, 3> kDatabaseSideSuffixes = {kWalSuffix, kShmSuffix, kJournalSuffix};

// <data_dir>/tessaravine.db
std::filesystem::path database_path(const std::filesystem::path& data_dir);

// <data_dir>/pending_restore.json
std::filesystem::path restore_marker_path(const std::filesystem::path& data_dir);

// The database's name followed by `suffix` (kWalSuffix, ...).
std::filesystem::path side_file(const std::filesystem::path& db, std::string_view suffix);

// The database path with its extension replaced by "db.pre_restore_backup":
// tessaravine.db.pre_restore_backup.
std::filesystem::path safety_copy_path(const std::filesystem::path& db);

}  // namespace tessaravine

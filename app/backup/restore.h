#pragma once

// Replacing the database with a backup, in two steps: the command checks the
// backup and leaves the marker "pending_restore.json" in the data folder; the
// next start, before anything opens the database, copies the backup in.
// Functions of the files they are given; the start-up step runs before
// anything else opens the database.

#include <filesystem>
#include <string>

#include "shared/models/app_error.h"
#include "shared/models/results.h"
#include "shared/util/result.h"

namespace tessaravine::app::backup {

inline constexpr const char* kRestoreMarkerFile = "pending_restore.json";

// Checks that `backup_path` is a database of this key with a bookmarks table
// (read-only; the live file itself is refused) and writes the marker.
Result<RestoreResult> restore_from_backup(const std::filesystem::path& data_dir, const std::filesystem::path& db_path,
                                          const std::string& backup_path);

// Runs the restore the marker in `data_dir` asks for. true: the backup now
// is the database at `db_path`; false: none was pending. The database is
// replaced by a rename, so it is always either the old or the restored file;
// when another program still has it open the marker stays for the next start.
Result<bool> execute_pending_restore(const std::filesystem::path& data_dir, const std::filesystem::path& db_path);

// `db_path` with its extension replaced by `extension` ("db-wal").
std::filesystem::path with_extension(std::filesystem::path db_path, const std::string& extension);

}  // namespace tessaravine::app::backup

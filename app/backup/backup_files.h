#pragma once

// The backup files of a folder: writing one from the live connection under a
// dated name, listing them newest first with what can be learned of each,
// pruning down to the newest few, and the time a file name carries. Safe from
// any thread; a backup of the live connection runs under the database lock.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/app_error.h"
#include "shared/models/backup.h"
#include "shared/util/result.h"

namespace tessaravine::app::backup {

inline constexpr std::string_view kBackupPrefix = "tessaravine_backup_";
inline constexpr std::string_view kBackupSuffix = ".db";

// "tessaravine_backup_YYYYmmdd_HHMMSS.db" for a UTC time in seconds since 1970.
std::string backup_file_name(std::int64_t unix_seconds);

// Whether a file name counts as a backup (valid UTF-8, the prefix and suffix).
bool is_backup_file_name(std::string_view name);

// Whether a name is exactly one the app gives its backups:
// "tessaravine_backup_" + eight digits + "_" + six digits + ".db".
bool is_dated_backup_name(std::string_view name);

// "YYYY-MM-DDTHH:MM:SSZ" from a backup file name; none when it doesn't carry
// a time of that shape (only the piece lengths are checked).
std::optional<std::string> parse_backup_timestamp(std::string_view file_name);

// Copies the live database into a new file of `backup_dir` (created when
// missing). The caller holds the database lock. `live_db`, when given, is
// the live database's own file: a target that is that file is refused.
Result<BackupResult> create_backup(db::Connection& conn, const std::filesystem::path& backup_dir,
                                   const std::filesystem::path& live_db = {});

// What a look at one file shows: size from `st`, count and validity from a
// read-only keyed connection (only for a regular file; remembered while the
// file keeps its identity, size and times), the time from its name or else
// now.
BackupInfo inspect_backup(std::string file_name, std::string path, const struct stat& st,
                          const std::filesystem::path& file);

// The backups of `backup_dir` (regular files with a backup name), newest
// first by the text of their creation time (stable). A folder that can't be
// reached lists as empty.
Result<std::vector<BackupInfo>> list_backups(const std::filesystem::path& backup_dir);

// Deletes the oldest of the app's dated backups (regular files named by
// backup_file_name) until `max_backups` remain (a limit below 1 acts as 1).
// Files named in `keep` (the backup just written, the one a pending restore
// names) and files of any other name are never deleted. The number of files
// deleted (failures are skipped).
Result<std::uint32_t> cleanup_old_backups(const std::filesystem::path& backup_dir, std::uint32_t max_backups,
                                          const std::vector<std::filesystem::path>& keep = {});

}  // namespace tessaravine::app::backup

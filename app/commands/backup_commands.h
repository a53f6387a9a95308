#pragma once

// The commands of the backup page: settings, a backup now, restore at the next
// start, the backups of the configured folder, and choosing a folder. Added
// once while the registry is built; each body runs where its command says.

#include <filesystem>
#include <string>

#include "app/backup/scheduler.h"
#include "app/commands/bridge.h"
#include "app/core/app_handle.h"
#include "shared/models/backup.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// One backup now into the configured folder, stamped and pruned; no event.
Result<BackupResult> create_backup_now(const AppHandle& app, DbState& db, backup::BackupScheduler& scheduler);

// Any existing file: its size, its time and what a read-only look shows;
// "path" is `backup_path` as given.
Result<BackupInfo> get_backup_info(const std::string& backup_path);

// Deletes one backup the listing of the configured folder shows (a regular
// file with a backup name, directly in the folder), never the live database
// or its side files, nor the backup a pending restore names.
Result<void> delete_backup(const std::filesystem::path& data_dir, const BackupConfig& config,
                           const std::string& backup_path);

// Adds get_backup_config, set_backup_config, create_backup_now,
// restore_from_backup, get_backup_info, list_all_backups, delete_backup,
// reveal_backup_in_folder, detect_cloud_dirs, select_backup_directory,
// select_backup_file, get_restore_status and cancel_pending_restore.
void add_backup_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

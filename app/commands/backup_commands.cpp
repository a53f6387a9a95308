/*
 * Carries out the backup page's operations on the configured folder, the restore marker and the
 * scheduler's settings. Commands that need the settings fetch the scheduler from the app's state
 * and work on their own copy of its configuration. Deleting is the strictest path: the file is
 * resolved, compared with the backup folder, the live database and the pending restore, and
 * unlinked only when every check has passed. Requesting and cancelling a restore both reset the
 * shared restore tracker and then announce the new status.
 */
#include "app/commands/backup_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "app/backup/backup_files.h"
#include "app/backup/cloud_dirs.h"
#include "app/backup/file_identity.h"
#include "app/backup/restore.h"
#include "app/commands/command_frame.h"
#include "app/commands/dialog_titles.h"
#include "app/core/ui_thread.h"
#include "shared/config/database_files.h"
#include "shared/db/backup.h"
#include "shared/json/backup_forms.h"
#include "shared/json/settings_forms.h"
#include "shared/util/logging.h"
#include "shared/util/os_error.h"
#include "shared/util/text.h"
#include "shared/util/time.h"

namespace tessaravine::app::commands {

namespace fs = std::filesystem;
using backup::BackupScheduler;

namespace {

constexpr const char* kNoBackupDir = "Backup directory not configured";

auto log() { return logger("tessaravine_app_lib::commands::backup"); }

// True when `inner` is `outer` or lies below it, component by component.
bool within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The live database and the files the engine keeps beside it.
bool is_live_database_file(const fs::path& canonical, const fs::path& data_dir) {
  // Without a data folder there is no live database to compare with, so nothing counts as one.
  if (data_dir.empty()) return false;
  const fs::path db = database_path(data_dir);
  std::vector<fs::path> live{db};
  for (std::string_view suffix : kDatabaseSideSuffixes) live.push_back(side_file(db, suffix));
  // The first pass compares the files themselves, so a match doesn't depend on how the path is
  // spelled.
  for (const fs::path& file : live) {
    if (backup::same_file(canonical, file)) return true;
  }
  std::error_code error;
  const fs::path dir = fs::canonical(data_dir, error);
  if (error || canonical.parent_path() != dir) return false;
  // The second pass goes by name: a file directly in the data folder that bears the name of the
  // database or of a side file counts as live even if the first pass did not match it.
  for (const fs::path& file : live) {
    if (canonical.filename() == file.filename()) return true;
  }
  return false;
}

template <class T>
Result<std::shared_ptr<T>> scheduler_state(const AppHandle& app, std::string_view command) {
  auto state = managed_state<T>(app, "scheduler", command);
  // The lookup reports its failure as text; wrapping it in an `AppError` lets command bodies
  // return it like their other errors.
  if (!state) return AppError::validation(state.error());
  return *state;
}

}  // namespace

Result<BackupResult> create_backup_now(const AppHandle& app, DbState& db, BackupScheduler& scheduler) {
  // One copy serves the whole run, so the folder written to and the folder and limit used for
  // pruning agree even if the settings change meanwhile.
  const BackupConfig config = scheduler.get_config();
  if (!config.backup_dir) return AppError::validation(kNoBackupDir);
  auto result = backup::backup_live_database(app, db, *config.backup_dir);
  // Leaving here means a failed backup prunes nothing, and the older ones stay. After a success
  // the result of the pruning is dropped on purpose, as the new backup stands either way.
  if (!result) return result.error();
  (void)backup::cleanup_old_backups(*config.backup_dir, config.max_backups,
                                    backup::backups_to_keep(app.data_dir(), *result));
  // The backup is made whether or not its time can be kept: a stamp that
  // can't be saved (a full data folder) is no failure of the backup.
  if (auto stamped = scheduler.stamp_last_backup(current_timestamp()); !stamped) {
    log()->error("Failed to update backup config: {}", stamped.error().display());
  }
  return result;
}

Result<BackupInfo> get_backup_info(const std::string& backup_path) {
  struct stat st {};
  // Existence is tested before the name, so a missing file is reported as not found whatever its
  // path looks like.
  if (::stat(backup_path.c_str(), &st) != 0) return AppError::not_found("Backup file not found");
  fs::path path(backup_path);
  fs::path name = path.filename();
  // For "/b/x/." the file name is ".", so the name is taken from the parent path and becomes "x".
  // A path ending in a separator has an empty name and is refused by the next line.
  if (name == ".") name = path.parent_path().filename();
  if (name.empty() || name == ".." || !is_valid_utf8(name.string())) return AppError::validation("Invalid backup path");
  // Asks again, so the size and time reported are from just before the inspection. A file that
  // vanished in between gives the system's error text.
  if (::stat(backup_path.c_str(), &st) != 0) return AppError::validation(OsError::last().text());
  return backup::inspect_backup(name.string(), backup_path, st, path);
}

Result<void> delete_backup(const fs::path& data_dir, const BackupConfig& config, const std::string& backup_path) {
  if (!config.backup_dir) return AppError::validation(kNoBackupDir);
  std::error_code error;
  // `file` is the target with all links resolved, while `backup_path` stays as given; the checks
  // below need both. A path that doesn't exist already fails here, since resolving needs an
  // existing file.
  const fs::path file = fs::canonical(backup_path, error);
  if (error) return AppError::validation(fmt::format("Invalid path: {}", error.message()));
  const fs::path dir = fs::canonical(*config.backup_dir, error);
  if (error) return AppError::validation(fmt::format("Invalid backup dir: {}", error.message()));
  // A first, wide test: with the folder /b, the file /b/old/x.db passes here and is refused below,
  // where its parent must be the folder itself.
  if (!within(file, dir)) return AppError::validation("Backup path is outside backup directory");
  // The backup folder may be the data folder or contain it, so lying inside it doesn't rule out
  // the live database.
  if (is_live_database_file(file, data_dir)) return AppError::validation("Cannot delete the live database");
  struct stat st {};
  if (::stat(backup_path.c_str(), &st) != 0) return AppError::not_found("Backup file not found");
  // Only what the listing shows: a regular file with a backup name, directly
  // in the backup folder (a link is never followed to its target).
  const std::string name = file.filename().string();
  struct stat own {};
  // The order of the two `lstat` calls matters. The first looks at the resolved file, the second
  // at the path as given, which refuses a link even if it leads to a proper backup. When all
  // conditions pass, `own` holds the result of the second call, and the pending-restore check
  // below relies on it.
  if (file.parent_path() != dir || !backup::is_backup_file_name(name) || ::lstat(file.c_str(), &own) != 0 ||
      !S_ISREG(own.st_mode) || ::lstat(backup_path.c_str(), &own) != 0 || !S_ISREG(own.st_mode)) {
    return AppError::validation(
        fmt::format("Not a backup file: only backups listed in the backup folder can be deleted ({})", name));
  }
  if (auto pending = backup::pending_restore_backup(data_dir)) {
    struct stat chosen {};
    // Comparing inodes recognises the chosen backup even when the marker spells its path
    // differently. If the file the marker names is gone, it does not block the deletion.
    if (::stat(pending->c_str(), &chosen) == 0 && backup::same_inode(chosen, own)) {
      return AppError::validation(
          "This backup is chosen for the pending restore; cancel the restore before deleting it");
    }
  }
  // Removes the resolved path that was checked above, not the text the caller passed in.
  if (::unlink(file.c_str()) != 0) {
    return AppError::validation(fmt::format("Failed to delete backup: {}", OsError::last().text()));
  }
  return {};
}

void add_backup_commands(CommandRegistry& registry) {
  add_task_command(registry, "get_backup_config", {}, [](const AppHandle& app) -> Result<BackupConfig> {
    auto scheduler = scheduler_state<BackupScheduler>(app, "get_backup_config");
    if (!scheduler) return scheduler.error();
    return (*scheduler)->get_config();
  });
  add_task_command<BackupConfig>(registry, "set_backup_config", {"config"},
                                 [](const AppHandle& app, const BackupConfig& config) -> Result<void> {
                                   auto scheduler = scheduler_state<BackupScheduler>(app, "set_backup_config");
                                   if (!scheduler) return scheduler.error();
                                   return (*scheduler)->update_config(config);
                                 });
  add_task_db_command(registry, "create_backup_now", {}, [](const AppHandle& app, DbState& db) -> Result<BackupResult> {
    auto scheduler = scheduler_state<BackupScheduler>(app, "create_backup_now");
    if (!scheduler) return scheduler.error();
    return create_backup_now(app, db, **scheduler);
  });
  add_task_db_command<std::string>(
      registry, "restore_from_backup", {"backupPath"},
      [](const AppHandle& app, DbState& db, const std::string& backup_path) -> Result<RestoreResult> {
        const fs::path data_dir = app.data_dir();
        // The collection's stamp and the marker under the one lock: a change
        // stored after this is a change after the request.
        auto result = db.with([&](db::Connection& conn) -> Result<RestoreResult> {
          // The request is made while the database lock is held, so no change through this
          // `DbState` can slip in between reading the stamp and recording it.
          return backup::restore_from_backup(data_dir, database_path(data_dir), backup_path, db::content_stamp(conn));
        });
        // Only a successful request resets the tracker and sends the event; after a failure the
        // page keeps the status it has. The database lock is already released here.
        if (result) {
          backup::restore_tracker(app)->forget_start();
          backup::emit_restore_status(app);
        }
        return result;
      });
  add_task_command(registry, "get_restore_status", {}, [](const AppHandle& app) -> Result<backup::RestoreStatus> {
    return backup::restore_tracker(app)->status();
  });
  add_task_command(registry, "cancel_pending_restore", {}, [](const AppHandle& app) -> Result<backup::RestoreStatus> {
    auto cancelled = backup::cancel_pending_restore(app.data_dir());
    // A failed cancel returns before the tracker is reset, so the status stays as it was. After a
    // success the answer is read from the tracker following the reset.
    if (!cancelled) return cancelled.error();
    auto tracker = backup::restore_tracker(app);
    tracker->forget_start();
    backup::emit_restore_status(app);
    return tracker->status();
  });
  add_main_command<std::string>(
      registry, "get_backup_info", {"backupPath"},
      [](const AppHandle&, const std::string& backup_path) { return get_backup_info(backup_path); });
  add_task_command(registry, "list_all_backups", {}, [](const AppHandle& app) -> Result<std::vector<BackupInfo>> {
    auto scheduler = scheduler_state<BackupScheduler>(app, "list_all_backups");
    if (!scheduler) return scheduler.error();
    const BackupConfig config = (*scheduler)->get_config();
    // With no folder configured the list is simply empty, whereas creating or deleting a backup
    // reports an error in that case.
    if (!config.backup_dir) return std::vector<BackupInfo>{};
    return backup::list_backups(*config.backup_dir);
  });
  add_task_command<std::string>(registry, "delete_backup", {"backupPath"},
                                [](const AppHandle& app, const std::string& backup_path) -> Result<void> {
                                  auto scheduler = scheduler_state<BackupScheduler>(app, "delete_backup");
                                  if (!scheduler) return scheduler.error();
                                  // The configuration is read anew for each deletion, so the
                                  // folder checked against is the one set at that moment.
                                  return delete_backup(app.data_dir(), (*scheduler)->get_config(), backup_path);
                                });
  add_main_command<std::string>(
      registry, "reveal_backup_in_folder", {"backupPath"},
      [](const AppHandle& app, const std::string& backup_path) -> Result<void> {
        struct stat st {};
        // Checked first so that a missing file gets its own message instead of a failure of the
        // file manager.
        if (::stat(backup_path.c_str(), &st) != 0) {
          return AppError::not_found("Backup file not found");
        }
        if (auto shown = app.env().reveal_in_folder(backup_path); !shown) {
          return AppError::validation(fmt::format("Failed to open Explorer: {}", shown.error()));
        }
        return {};
      });
  add_main_command(registry, "detect_cloud_dirs", {},
                   [](const AppHandle&) -> Result<std::vector<CloudDir>> { return backup::detect_cloud_dirs(); });
  add_task_command(registry, "select_backup_directory", {},
                   [](const AppHandle& app) -> Result<std::optional<std::string>> {
                     const std::string title = kBackupFolderTitle.in_language_of(app);
                     // The body runs as a task, so the dialog is handed to the UI thread. The
                     // lambda borrows `title` and `app` by reference, which holds because this
                     // call waits for the dialog's answer before returning.
                     return on_ui_thread(app, [&] { return app.ui().open_folder_dialog(title); });
                   });
  add_task_command(registry, "select_backup_file", {}, [](const AppHandle& app) -> Result<std::optional<std::string>> {
    const std::string title = kBackupFileTitle.in_language_of(app);
    return on_ui_thread(app, [&] { return app.ui().open_file_dialog(title, {{"SQLite Database", {"db"}}}); });
  });
}

}  // namespace tessaravine::app::commands

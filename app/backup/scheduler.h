#pragma once

// The backup settings while the program runs, and the automatic backups: a
// loop that wakes every minute (the first time at once), makes a backup when
// one is due, stamps its time, prunes old ones and tells the page through
// "backup-completed" or "backup-failed". The scheduler's methods are safe from
// any thread; its loop runs on the runtime.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/core/app_handle.h"
#include "app/core/db_state.h"
#include "shared/models/app_error.h"
#include "shared/models/backup.h"
#include "shared/models/settings.h"
#include "shared/util/result.h"

namespace tessaravine::app::backup {

// The shared settings object (managed state "scheduler").
class BackupScheduler {
 public:
  // Holds `data_dir` and the settings read from its file (or the defaults).
  explicit BackupScheduler(std::filesystem::path data_dir);

  const std::filesystem::path& data_dir() const { return data_dir_; }

  // A copy of the current settings.
  BackupConfig get_config() const;
  // Saves `config`, then makes it the current settings; on a failed save
  // nothing changes. lastBackupAt is kept as it is: only a backup sets it. One save-and-replace runs at a time, so file
  // and memory always agree.
  Result<void> update_config(BackupConfig config);
  // Sets lastBackupAt of the settings as they are now, so a change stored
  // while a backup ran is kept.
  Result<void> stamp_last_backup(std::string when);

 private:
  std::filesystem::path data_dir_;
  mutable std::shared_mutex lock_;
  std::mutex writer_;
  BackupConfig config_;
};

// What retention must leave after `written`: that backup and the one a
// pending restore in `data_dir` names.
std::vector<std::filesystem::path> backups_to_keep(const std::filesystem::path& data_dir, const BackupResult& written);

// Whether an automatic backup is due at `now` (seconds since 1970, UTC):
// enabled, a folder set, and lastBackupAt missing, unreadable or at least
// intervalHours whole hours ago.
bool backup_due(const BackupConfig& config, std::int64_t now);

// A backup of the live database into `backup_dir` under the database lock;
// DbState::kPoisonedMessage when the lock is poisoned.
Result<BackupResult> backup_live_database(const AppHandle& app, DbState& db, const std::filesystem::path& backup_dir);

struct SchedulerClock {
  std::chrono::milliseconds tick{std::chrono::seconds(60)};
  std::function<std::int64_t()> now;  // seconds since 1970; empty: the system clock
};

// One pass of the loop with the time `now`.
void run_scheduler_pass(BackupScheduler& scheduler, const AppHandle& app, DbState& db, std::int64_t now);

// Starts the loop on app.runtime() and returns at once; it runs until the
// process ends.
void start_backup_scheduler(std::shared_ptr<BackupScheduler> scheduler, const AppHandle& app,
                            std::shared_ptr<DbState> db, SchedulerClock clock = {});

}  // namespace tessaravine::app::backup

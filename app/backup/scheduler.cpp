/*
 * Keeps the backup settings in memory in step with their file and makes automatic backups from a
 * repeating timer. Each tick works on a copy of the settings: if a backup is due, it is written
 * under the database lock, then its time is stamped, then old backups are pruned, and the page is
 * told last. Settings changes and stamps share one writer lock, so neither overwrites the other.
 */
#include "app/backup/scheduler.h"

#include <boost/asio/steady_timer.hpp>

#include "app/backup/backup_files.h"
#include "app/backup/backup_settings.h"
#include "app/backup/restore.h"
#include "shared/config/database_files.h"
#include "shared/json/backup_forms.h"
#include "shared/util/logging.h"
#include "shared/util/time.h"

namespace tessaravine::app::backup {

namespace fs = std::filesystem;

namespace {
auto log() { return logger("tessaravine_app_lib::backup::scheduler"); }
}  // namespace

// The settings are loaded through the member because the parameter has already been moved from;
// this relies on data_dir_ being declared before config_.
BackupScheduler::BackupScheduler(fs::path data_dir)
    : data_dir_(std::move(data_dir)), config_(load_backup_config(data_dir_)) {}

BackupConfig BackupScheduler::get_config() const {
  std::shared_lock lock(lock_);
  return config_;
}

// writer_ is held across the save, while lock_ is taken only for the swap, so readers never wait
// for the disk. get_config releases its shared lock before the exclusive one is taken; holding
// both on one thread would deadlock.
Result<void> BackupScheduler::update_config(BackupConfig config) {
  std::lock_guard writing(writer_);
  // The stamp is the scheduler's own: a page that read the settings before
  // the last backup must not clear or rewind it.
  config.last_backup_at = get_config().last_backup_at;
  if (auto saved = save_backup_config(data_dir_, config); !saved) return saved.error();
  std::unique_lock lock(lock_);
  config_ = std::move(config);
  return {};
}

// Rereads the settings under writer_ instead of using the copy the pass began with, which may be
// out of date after a long backup.
Result<void> BackupScheduler::stamp_last_backup(std::string when) {
  std::lock_guard writing(writer_);
  BackupConfig config = get_config();
  config.last_backup_at = std::move(when);
  if (auto saved = save_backup_config(data_dir_, config); !saved) return saved.error();
  std::unique_lock lock(lock_);
  config_ = std::move(config);
  return {};
}

std::vector<fs::path> backups_to_keep(const fs::path& data_dir, const BackupResult& written) {
  std::vector<fs::path> keep;
  if (written.backup_path) keep.emplace_back(*written.backup_path);
  if (auto pending = pending_restore_backup(data_dir)) keep.emplace_back(*pending);
  return keep;
}

bool backup_due(const BackupConfig& config, std::int64_t now) {
  if (!config.enabled || !config.backup_dir) return false;
  if (!config.last_backup_at) return true;
  const auto last = parse_rfc3339_seconds(*config.last_backup_at);
  if (!last) return true;
  // Whole hours only: with an interval of 24, a stamp 86,340 seconds old gives 23 and is not due,
  // while 86,400 gives 24 and is.
  const std::int64_t hours = (now - *last) / 3600;  // toward zero, negative in the future
  return hours >= static_cast<std::int64_t>(config.interval_hours);
}

Result<BackupResult> backup_live_database(const AppHandle& app, DbState& db, const fs::path& backup_dir) {
  const fs::path live = app.data_dir().empty() ? fs::path() : database_path(app.data_dir());
  return db.with([&](db::Connection& conn) { return create_backup(conn, backup_dir, live); });
}

void run_scheduler_pass(BackupScheduler& scheduler, const AppHandle& app, DbState& db, std::int64_t now) {
  const BackupConfig config = scheduler.get_config();
  if (!backup_due(config, now)) return;
  if (db.poisoned()) {
    log()->error("Failed to lock database for backup: {}", DbState::kPoisonedMessage);
    return;
  }
  const fs::path dir(*config.backup_dir);
  auto result = backup_live_database(app, db, dir);
  if (!result) {
    log()->error("Auto backup failed: {}", result.error().display());
    (void)app.emit("backup-failed", nlohmann::json{{"error", result.error().message}});
    return;
  }
  if (auto stamped = scheduler.stamp_last_backup(current_timestamp()); !stamped) {
    log()->error("Failed to update backup config: {}", stamped.error().display());
  }
  // Runs only after a successful backup, since the new file's path is part of what pruning must
  // spare.
  if (auto pruned = cleanup_old_backups(dir, config.max_backups, backups_to_keep(scheduler.data_dir(), *result));
      !pruned) {
    log()->error("Failed to cleanup old backups: {}", pruned.error().display());
  }
  app.emit_json("backup-completed", json::to_text(*result));
  log()->info("Auto backup completed: {}", result->backup_path.value_or(""));
}

namespace {

// The repeating timer: it keeps its phase from the start, and ticks that fell
// due during a long pass follow at once.
struct SchedulerLoop : std::enable_shared_from_this<SchedulerLoop> {
  SchedulerLoop(std::shared_ptr<BackupScheduler> scheduler, AppHandle app, std::shared_ptr<DbState> db,
                SchedulerClock clock)
      : scheduler(std::move(scheduler)),
        app(std::move(app)),
        db(std::move(db)),
        clock(std::move(clock)),
        timer(this->app.runtime()),
        next(std::chrono::steady_clock::now()) {}

  void arm() {
    timer.expires_at(next);
    // The handler's shared pointer is what keeps the loop alive between ticks.
    timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
      if (error) return;
      self->pass();
      // Counts from the planned time, not from now: with 60-second ticks, a pass running from 0 to
      // 150 is followed at once by those for 60 and 120, then by one at 180.
      self->next += self->clock.tick;
      self->arm();
    });
  }

  // Exceptions end here, as one that escaped would skip the re-arming and stop the loop.
  void pass() {
    try {
      run_scheduler_pass(*scheduler, app, *db, clock.now ? clock.now() : current_unix_seconds());
    } catch (const std::exception& error) {
      log()->error("Auto backup failed: {}", error.what());
    } catch (...) {
      log()->error("Auto backup failed");
    }
  }

  std::shared_ptr<BackupScheduler> scheduler;
  AppHandle app;
  std::shared_ptr<DbState> db;
  SchedulerClock clock;
  boost::asio::steady_timer timer;
  std::chrono::steady_clock::time_point next;
};

}  // namespace

void start_backup_scheduler(std::shared_ptr<BackupScheduler> scheduler, const AppHandle& app,
                            std::shared_ptr<DbState> db, SchedulerClock clock) {
  auto loop = std::make_shared<SchedulerLoop>(std::move(scheduler), app, std::move(db), std::move(clock));
  loop->arm();
}

}  // namespace tessaravine::app::backup

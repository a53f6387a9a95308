/*
 * Ties start-up to the command groups, the start-up restore and the backup scheduler. The restore
 * works on file paths and must run before the database is opened, while the scheduler takes the
 * already opened, shared DbState. Environment variables can add a crash point to the restore or
 * change the scheduler's tick, and both need TESSARAVINE_TEST_BRIDGE to be set.
 */
#include "app/shell/hooks.h"

#include <csignal>
#include <cstdlib>
#include <string_view>

#include "app/backup/restore.h"
#include "app/backup/scheduler.h"
#include "app/commands/ai_commands.h"
#include "app/commands/ai_organize_commands.h"
#include "app/commands/app_commands.h"
#include "app/commands/backup_commands.h"
#include "app/commands/bookmark_change_commands.h"
#include "app/commands/bookmark_commands.h"
#include "app/commands/import_export_commands.h"
#include "app/commands/space_tag_commands.h"

namespace tessaravine::app::hooks {

void install_commands(CommandRegistry& registry) {
  commands::add_space_tag_commands(registry);
  commands::add_bookmark_read_commands(registry);
  commands::add_bookmark_change_commands(registry);
  commands::add_app_commands(registry);
  commands::add_ai_settings_commands(registry);
  commands::add_ai_organize_commands(registry);
  commands::add_import_export_commands(registry);
  commands::add_backup_commands(registry);
}

namespace {

// Tests driving the app through the command bridge may have it killed at a
// named step of a restore, as a crash or a power cut would end it.
backup::RestoreStepHook test_crash_point() {
  // An empty hook means that no crash point is installed.
  if (std::getenv("TESSARAVINE_TEST_BRIDGE") == nullptr) return {};
  const char* point = std::getenv("TESSARAVINE_TEST_RESTORE_CRASH");
  if (point == nullptr) return {};
  static constexpr std::pair<std::string_view, backup::RestoreStep> kPoints[] = {
      {"after-safety-copy", backup::RestoreStep::safety_copy_made},
      {"before-rename", backup::RestoreStep::before_rename},
      {"after-rename", backup::RestoreStep::after_rename},
  };
  for (const auto& [name, step] : kPoints) {
    if (name == point) {
      // The step is copied into the closure because the hook is used after this loop has ended.
      return [step = step](backup::RestoreStep reached) {
        // SIGKILL cannot be caught, so no destructor or exit handler runs and the files stay as
        // they were at that step.
        if (reached == step) ::raise(SIGKILL);
      };
    }
  }
  // A name that is not in the table installs no crash point.
  return {};
}

}  // namespace

Result<bool> execute_pending_restore(const AppHandle& app, const std::filesystem::path& data_dir,
                                     const std::filesystem::path& db_path) {
  return backup::run_startup_restore(app, data_dir, db_path, test_crash_point());
}

void start_backup_scheduler(const AppHandle& app, const std::filesystem::path& data_dir, std::shared_ptr<DbState> db) {
  auto scheduler = std::make_shared<backup::BackupScheduler>(data_dir);
  // The application gets its shared pointer before the move below empties this one, so it and the
  // loop hold the same scheduler.
  app.manage(scheduler);
  backup::SchedulerClock clock;
  // Tests driving the app through the command bridge may shorten the minute.
  if (std::getenv("TESSARAVINE_TEST_BRIDGE") != nullptr) {
    // atoi gives 0 for text without a leading number, so "abc", "0" and "-5" keep the clock's own
    // tick, while "250" sets 250 ms.
    if (const char* tick = std::getenv("TESSARAVINE_TEST_BACKUP_TICK_MS"); tick != nullptr && std::atoi(tick) > 0) {
      clock.tick = std::chrono::milliseconds(std::atoi(tick));
    }
  }
  backup::start_backup_scheduler(std::move(scheduler), app, std::move(db), std::move(clock));
}

}  // namespace tessaravine::app::hooks

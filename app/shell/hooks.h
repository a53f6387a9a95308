#pragma once

// The places where the desktop application's subsystems plug into the
// start-up: the command table, the pending restore and the backup scheduler,
// one function each in app/shell/hooks.cpp. The HTTP server is started
// directly through app/api/server.h. Each is called once, from start-up on the
// main thread.

#include <filesystem>
#include <memory>

#include "app/commands/bridge.h"
#include "app/core/app_handle.h"
#include "app/core/db_state.h"
#include "shared/util/result.h"

namespace tessaravine::app::hooks {

// The command dispatcher: adds every desktop command to `registry`. Called
// once by run() before the event loop starts; names must not begin with
// "plugin:".
void install_commands(CommandRegistry& registry);

// Runs before anything opens the database: replaces the database file with
// the backup that a pending-restore marker in `data_dir` names. true: a
// restore happened; false: there was none. What it did is kept for the page.
Result<bool> execute_pending_restore(const AppHandle& app, const std::filesystem::path& data_dir,
                                     const std::filesystem::path& db_path);

// Creates the backup scheduler for `data_dir`, hands it to the application by
// type (app.manage) and starts its loop on app.runtime() with `db`. Returns
// at once.
void start_backup_scheduler(const AppHandle& app, const std::filesystem::path& data_dir, std::shared_ptr<DbState> db);

}  // namespace tessaravine::app::hooks

/*
 * Fills one command registry by passing it to each group of commands in turn, and answers two
 * further hooks, the pending restore and the backup scheduler, with nothing but a log line.
 * Neither of those two looks at its arguments.
 */
#include "app/hooks.h"

#include "app/commands/ai_commands.h"
#include "app/commands/ai_organize_commands.h"
#include "app/commands/app_commands.h"
#include "app/commands/bookmark_change_commands.h"
#include "app/commands/bookmark_commands.h"
#include "app/commands/import_export_commands.h"
#include "app/commands/space_tag_commands.h"
#include "shared/util/logging.h"

namespace tessaravine::app::hooks {

namespace {
void say_not_built(const char* what) {
  logger("tessaravine_app_lib::hooks")->info("{} is not part of this build yet; nothing to do", what);
}
}  // namespace

void install_commands(CommandRegistry& registry) {
  commands::add_space_tag_commands(registry);
  commands::add_bookmark_read_commands(registry);
  commands::add_bookmark_change_commands(registry);
  commands::add_app_commands(registry);
  commands::add_ai_settings_commands(registry);
  commands::add_ai_organize_commands(registry);
  commands::add_import_export_commands(registry);
}

// The false is an ordinary result and not an error, so a caller that checks only for failure
// carries on.
Result<bool> execute_pending_restore(const std::filesystem::path&, const std::filesystem::path&) {
  say_not_built("The pending restore");
  return false;
}

// No thread is started and nothing is kept: the shared DbState is released when the call ends.
void start_backup_scheduler(const AppHandle&, const std::filesystem::path&, std::shared_ptr<DbState>) {
  say_not_built("The backup scheduler");
}

}  // namespace tessaravine::app::hooks

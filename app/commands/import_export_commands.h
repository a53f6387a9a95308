#pragma once

// Bringing a browser's bookmark file into a space and writing a space out as
// one: `select_import_file`, `import_bookmarks_from_file`,
// `get_export_preview` and `export_bookmarks`. Added once while the registry
// is built; each body runs where its command says, and dialogs are shown on
// the UI thread.

#include "app/commands/bridge.h"

namespace tessaravine::app::commands {

void add_import_export_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

#pragma once

// The desktop commands that change bookmarks and folders: create, update,
// flip the favourite mark, delete one or many, and move.

#include "app/bridge.h"

namespace tessaravine::app::commands {

void add_bookmark_change_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

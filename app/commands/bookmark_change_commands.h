#pragma once

// The desktop commands that change bookmarks and folders: create, update, flip
// the favourite mark, delete one or many, and move. Added once while the
// registry is built; each body takes the database lock.

#include "app/commands/bridge.h"

namespace tessaravine::app::commands {

void add_bookmark_change_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

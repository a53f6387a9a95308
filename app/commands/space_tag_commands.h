#pragma once

// The desktop commands over spaces (list, read, create, change, delete,
// reorder) and the tags of a space (list with counts, change, rename, delete,
// remove unused). Each is a thin frame around one store operation: the rules
// and messages are the store's. Added once while the registry is built; each
// body takes the database lock.

#include "app/commands/bridge.h"

namespace tessaravine::app::commands {

void add_space_tag_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

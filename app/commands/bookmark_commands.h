#pragma once

// The desktop commands that read bookmarks and folders: one by id, the lists
// of a space, the children of a folder, by tag, the text search, the look-ups
// by URL and by browser id, the statistics of a space, the nested tree and
// the space's folders alone.
// Added once while the registry is built; each body takes the database lock.

#include "app/commands/bridge.h"

namespace tessaravine::app::commands {

void add_bookmark_read_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

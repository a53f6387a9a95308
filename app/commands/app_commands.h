#pragma once

// The application's own small commands: `greet`, `get_api_token` (the HTTP
// API's token of this run) and `get_app_info` (name, version, description,
// development flag and HTTP port). Added once while the registry is built; the
// bodies run on the UI thread.

#include "app/commands/bridge.h"

namespace tessaravine::app::commands {

void add_app_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

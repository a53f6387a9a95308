#pragma once

// The commands of the interface's AI settings page: reading and storing the
// connection settings, and a one-request test of the connection. The bodies
// run on the runtime's workers, any number at once.

#include "app/commands/bridge.h"
#include "app/core/app_handle.h"
#include "shared/models/ai_organize.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// Loads the settings anew and sends one short request with them. Only a load
// failure is an error; every later problem (a field left empty, a request
// that fails) is a result with `success` false. Writes nothing to the log.
Result<ConnectionTestResult> test_ai_connection(const AppHandle& app, const net::HttpOptions& http = {});

// Adds `get_ai_config`, `set_ai_config` (argument "config") and
// `test_ai_connection`.
void add_ai_settings_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

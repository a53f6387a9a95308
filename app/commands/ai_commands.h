#pragma once

// The commands of the interface's AI settings page: reading and storing the
// connection settings, and a one-request test of the connection.
//
// Threads: the bodies start on a runtime worker, any number at once; the
// test answers from the runtime once the service replies, and no thread
// waits for it meanwhile.

#include <functional>

#include "app/ai/chat.h"
#include "app/commands/bridge.h"
#include "app/core/app_handle.h"
#include "shared/models/ai_organize.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// Loads the settings anew and sends one short request with them. Only a load
// failure is an error; every later problem (a field left empty, a request
// that fails) is a result with `success` false. Writes nothing to the log.
void test_ai_connection(const AppHandle& app, std::function<void(Result<ConnectionTestResult>)> answer,
                        const net::HttpOptions& http = ai::chat_http_options());

// Adds `get_ai_config`, `set_ai_config` (argument "config") and
// `test_ai_connection`.
void add_ai_settings_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

#pragma once

// The commands of the interface's AI settings page: reading and storing the
// connection settings, and a one-request test of the connection.

#include "app/app_handle.h"
#include "app/bridge.h"
#include "shared/models/ai_organize.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// A command body's result as the page receives it: the record's JSON text
// written by `to_json`, or the {code, message} object of its error.
template <class T, class ToJson>
CommandResult to_command_result(Result<T> result, ToJson to_json) {
  if (!result.ok()) return command_error(result.error());
  return to_json(*result);
}

// Loads the settings anew and sends one short request with them. Only a load
// failure is an error; every later problem (a field left empty, a request
// that fails) is a result with `success` false. Writes nothing to the log.
Result<ConnectionTestResult> test_ai_connection(const AppHandle& app, const net::HttpOptions& http = {});

// Adds `get_ai_config`, `set_ai_config` (argument "config") and
// `test_ai_connection`.
void add_ai_settings_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

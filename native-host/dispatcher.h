#pragma once

// Carries out one request and builds its one reply. Never fails: every
// failure of the store, the settings file or the AI service becomes a reply
// with "success" false. Called from the host's one request loop.

#include "native-host/ai/runtime.h"
#include "native-host/host_db.h"
#include "native-host/request.h"
#include "native-host/response.h"
#include "shared/db/sqlite.h"

namespace tessaravine::host {

NativeResponse handle_request(db::Connection& conn, AiRuntime& runtime, NativeRequest request);

}  // namespace tessaravine::host

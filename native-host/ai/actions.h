#pragma once

// The host's AI requests: each reads its settings from the settings file,
// refuses when the feature is off or the service is not configured, and runs
// its operation on the AI runtime. Like every request, each answers with one
// reply and never fails. Called from the host's one request loop.

#include "native-host/ai/runtime.h"
#include "native-host/request.h"
#include "native-host/response.h"
#include "shared/db/sqlite.h"

namespace tessaravine::host::ai {

NativeResponse answer_suggest_tags(db::Connection& conn, AiRuntime& runtime, request::SuggestTags req);
NativeResponse answer_suggest_summary(AiRuntime& runtime, request::SuggestSummary req);
NativeResponse answer_suggest_folder(db::Connection& conn, AiRuntime& runtime, request::SuggestFolder req);
NativeResponse answer_generate_title(AiRuntime& runtime, request::GenerateTitle req);

}  // namespace tessaravine::host::ai

#pragma once

// Helpers of the route handlers: the space a request works on and turning
// results into replies. Safe from any thread; whoever passes a connection
// holds the database lock.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/api/extract.h"
#include "app/api/handlers.h"
#include "shared/db/sqlite.h"
#include "shared/models/bookmark.h"
#include "shared/util/result.h"

namespace tessaravine::app::api {

// A given, non-empty id unchanged (never looked up); else the default
// space's id; DATABASE_ERROR "获取默认空间失败: {}" when that fails.
Result<std::string> resolve_space_id(db::Connection& conn, const std::optional<std::string>& space_id);

// Success: `status` with the JSON text of `write(value)`; failure: the
// error reply.
template <class T, class Write>
HttpResponse reply(Result<T>&& result, Write&& write, unsigned status = 200) {
  if (!result.ok()) return api_error_response(result.error());
  return json_response(status, write(result.value()));
}

// 204 without a body, or the error reply.
inline HttpResponse reply_no_content(const Result<void>& result) {
  if (!result.ok()) return api_error_response(result.error());
  return empty_response(204);
}

}  // namespace tessaravine::app::api

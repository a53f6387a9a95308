/*
 * Settles which space a request works on, asking the database for the default only when the
 * request names none.
 */
#include "app/api/handler_support.h"

#include "shared/db/spaces.h"

namespace tessaravine::app::api {

Result<std::string> resolve_space_id(db::Connection& conn, const std::optional<std::string>& space_id) {
  if (space_id && !space_id->empty()) return *space_id;
  auto space = db::get_default_space(conn);
  if (!space.ok()) return AppError::database("获取默认空间失败: " + space.error().message);
  return space->id;
}

}  // namespace tessaravine::app::api

#include "app/api/handler_support.h"

#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"
#include "shared/db/spaces.h"
#include "shared/db/tags.h"

namespace tessaravine::app::api {

Result<std::string> resolve_space_id(db::Connection& conn, const std::optional<std::string>& space_id) {
  if (space_id && !space_id->empty()) return *space_id;
  auto space = db::get_default_space(conn);
  if (!space.ok()) return AppError::database("获取默认空间失败: " + space.error().message);
  return space->id;
}

Result<Bookmark> find_bookmark(db::Connection& conn, std::string_view id) {
  try {
    return conn.query("SELECT * FROM bookmarks WHERE id = ?1", id).one(db::bookmark_from_row);
  } catch (const db::Error&) {
    return AppError::not_found("Bookmark not found");
  }
}

Result<Bookmark> bookmark_with_tags(db::Connection& conn, std::string_view id) {
  auto bookmark = find_bookmark(conn, id);
  if (!bookmark.ok()) return bookmark;
  auto tags = db::get_tags_for_bookmark(conn, id);
  if (!tags.ok()) return tags.error();
  bookmark->tags = std::move(*tags);
  return bookmark;
}

Result<std::optional<Bookmark>> first_bookmark_with_tags(db::Connection& conn, db::Statement stmt) {
  auto found = db::guard([&]() -> Result<std::optional<Bookmark>> { return stmt.optional(db::bookmark_from_row); });
  stmt.reset();
  if (!found.ok() || !*found) return found;
  auto tags = db::get_tags_for_bookmark(conn, (*found)->id);
  if (!tags.ok()) return tags.error();
  (*found)->tags = std::move(*tags);
  return found;
}

}  // namespace tessaravine::app::api

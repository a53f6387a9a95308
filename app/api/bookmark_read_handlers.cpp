// The bookmark read routes: one bookmark, lists of a space, look-ups by URL,
// browser id and tag, statistics and search.

#include <string>

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"
#include "shared/db/search.h"
#include "shared/db/tags.h"

namespace tessaravine::app::api {

namespace {

auto write_json = [](const auto& value) { return to_json(value); };

auto write_optional = [](const std::optional<Bookmark>& value) { return value ? to_json(*value) : std::string("null"); };

// The rows of a bookmark statement with their tags, in statement order.
Result<std::vector<Bookmark>> list_with_tags(db::Connection& conn, db::Statement stmt) {
  auto bookmarks = db::guard([&]() -> Result<std::vector<Bookmark>> { return db::collect_bookmarks(stmt); });
  if (!bookmarks.ok() || bookmarks->empty()) return bookmarks;
  if (auto tagged = db::attach_tags(conn, *bookmarks); !tagged.ok()) return tagged.error();
  return bookmarks;
}

}  // namespace

HttpResponse api_get_bookmark(const ApiState& state, const RouteInput& input) {
  return reply(state.db->with([&](db::Connection& conn) { return bookmark_with_tags(conn, input.id); }), write_json);
}

HttpResponse api_list_bookmarks(const ApiState& state, const RouteInput& input) {
  auto query = query_record<ListQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::vector<Bookmark>> {
                 auto space = resolve_space_id(conn, query->space_id);
                 if (!space.ok()) return space.error();
                 if (query->include_folders.value_or(true)) {
                   return list_with_tags(
                       conn, conn.query("SELECT * FROM bookmarks WHERE space_id = ?1 ORDER BY created_at DESC, rowid DESC",
                                        *space));
                 }
                 return list_with_tags(conn, conn.query("SELECT * FROM bookmarks WHERE is_folder = 0 AND space_id = ?1 "
                                                        "ORDER BY created_at DESC, rowid DESC",
                                                        *space));
               }),
               write_json);
}

HttpResponse api_get_favorites(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::vector<Bookmark>> {
                 auto space = resolve_space_id(conn, query->space_id);
                 if (!space.ok()) return space.error();
                 return db::get_favorite_bookmarks(conn, *space);
               }),
               write_json);
}

HttpResponse api_get_recently_added(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::vector<Bookmark>> {
                 auto space = resolve_space_id(conn, query->space_id);
                 if (!space.ok()) return space.error();
                 return db::get_recent_bookmarks(conn, *space);
               }),
               write_json);
}

HttpResponse api_find_bookmark_by_url(const ApiState& state, const RouteInput& input) {
  auto query = query_record<UrlQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::optional<Bookmark>> {
                 auto space = resolve_space_id(conn, query->space_id);
                 if (!space.ok()) return space.error();
                 return first_bookmark_with_tags(
                     conn, conn.query("SELECT * FROM bookmarks WHERE url = ?1 AND space_id = ?2", query->url, *space));
               }),
               write_optional);
}

HttpResponse api_find_bookmark_by_chrome_id(const ApiState& state, const RouteInput& input) {
  auto query = query_record<ChromeIdQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->with([&](db::Connection& conn) {
                 return first_bookmark_with_tags(conn,
                                                 conn.query("SELECT * FROM bookmarks WHERE chrome_id = ?1", query->chrome_id));
               }),
               write_optional);
}

HttpResponse api_get_bookmarks_by_tag(const ApiState& state, const RouteInput& input) {
  auto query = query_record<TagQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::vector<Bookmark>> {
                 auto space = resolve_space_id(conn, query->space_id);
                 if (!space.ok()) return space.error();
                 return db::get_bookmarks_by_tag(conn, query->tag, *space);
               }),
               write_json);
}

HttpResponse api_get_bookmark_stats(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  auto counts = state.db->with([&](db::Connection& conn) -> Result<std::string> {
    auto space = resolve_space_id(conn, query->space_id);
    if (!space.ok()) return space.error();
    auto count = [&](const char* sql) { return conn.query_scalar<int>(sql, *space); };
    int total = count("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 0 AND space_id = ?1");
    int folders = count("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 1 AND space_id = ?1");
    int described = count(
        "SELECT COUNT(*) FROM bookmarks WHERE is_folder = 0 AND space_id = ?1 AND description IS NOT NULL AND "
        "description != ''");
    int tagged = count(
        "SELECT COUNT(DISTINCT b.id) FROM bookmarks b INNER JOIN bookmark_tags bt ON b.id = bt.bookmark_id "
        "WHERE b.is_folder = 0 AND b.space_id = ?1");
    int favorites = count("SELECT COUNT(*) FROM bookmarks WHERE is_favorite = 1 AND is_folder = 0 AND space_id = ?1");
    // A generic object: its keys in byte order.
    return "{\"favorites\":" + std::to_string(favorites) + ",\"totalBookmarks\":" + std::to_string(total) +
           ",\"totalFolders\":" + std::to_string(folders) + ",\"withDescription\":" + std::to_string(described) +
           ",\"withTags\":" + std::to_string(tagged) + "}";
  });
  return reply(std::move(counts), [](const std::string& text) { return text; });
}

HttpResponse api_search_bookmarks(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SearchQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::vector<Bookmark>> {
                 auto space = resolve_space_id(conn, query->space_id);
                 if (!space.ok()) return space.error();
                 return db::search_bookmarks(conn, {.space_id = *space,
                                                    .query = query->query,
                                                    .include_folders = query->include_folders.value_or(false),
                                                    .limit = query->limit.value_or(50),
                                                    .offset = query->offset.value_or(0)});
               }),
               write_json);
}

}  // namespace tessaravine::app::api

// The bookmark read routes: one bookmark, lists of a space, look-ups by URL,
// browser id and tag, statistics and search.

#include <string>
#include <utility>
#include <vector>

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/bookmark_reads.h"
#include "shared/db/bookmarks.h"
#include "shared/db/search.h"
#include "shared/util/background.h"

namespace tessaravine::app::api {

namespace {

auto write_json = [](const auto& value) { return to_json(value); };

// Below this many rows a second thread costs more than it saves.
constexpr std::size_t kRowsWorthAThread = 1000;

// The rows `find` reads, with their tags, as one JSON list. `find` reads
// the tags beside the rows on the first helper connection where there is
// one (db::read_rows_with_tags), or splits the read over all of them; once
// the rows are read, a long list is written out as a background task while
// the tags are finished (by the caller itself when no thread is free).
template <class Find>
HttpResponse tagged_rows_reply(const ApiState& state, Find&& find) {
  std::vector<Bookmark> rows;
  std::span<const Bookmark> read;
  RowsText rows_text;
  background::Task writing;  // goes before the rows and text it uses
  auto tags = state.db->read_with_helpers(
      [&](db::Connection& conn, const db::HelperConnections& helpers) -> Result<db::TagRefs> {
        return find(conn, helpers, rows, [&](std::span<const Bookmark> found) {
          read = found;
          if (found.size() >= kRowsWorthAThread)
            writing =
                background::start("tv-reply-rows", [&rows_text, found] { rows_text = rows_json_without_tags(found); });
        });
      });
  return reply(std::move(tags), [&](const db::TagRefs& refs) {
    if (writing.joinable()) writing.join();
    else rows_text = rows_json_without_tags(read);
    return with_tags(rows_text, refs);
  });
}

auto write_optional = [](const std::optional<Bookmark>& value) {
  return value ? to_json(*value) : std::string("null");
};

// A read of one space: the request's query, the space it names (or the
// default space) looked up, then `read(conn, space, query)`, whose value
// `write` turns into the reply.
template <class Query, class Read, class Write>
HttpResponse space_read_reply(const ApiState& state, const RouteInput& input, Read read, Write write) {
  auto query = query_record<Query>(input);
  if (!query.ok()) return query.error();
  using Value = decltype(read(std::declval<db::Connection&>(), std::string(), *query));
  return reply(state.db->read([&](db::Connection& conn) -> Value {
    auto space = resolve_space_id(conn, query->space_id);
    if (!space.ok()) return space.error();
    return read(conn, *space, *query);
  }),
               write);
}

}  // namespace

HttpResponse api_get_bookmark(const ApiState& state, const RouteInput& input) {
  return reply(state.db->read([&](db::Connection& conn) { return db::get_bookmark(conn, input.id); }), write_json);
}

HttpResponse api_list_bookmarks(const ApiState& state, const RouteInput& input) {
  auto query = query_record<ListQuery>(input);
  if (!query.ok()) return query.error();
  return tagged_rows_reply(state,
                           [&](db::Connection& conn, const db::HelperConnections& helpers, std::vector<Bookmark>& rows,
                               const db::RowsRead& rows_read) -> Result<db::TagRefs> {
                             auto space = resolve_space_id(conn, query->space_id);
                             if (!space.ok()) return space.error();
                             const auto first = helpers.first(1);
                             return db::list_bookmarks_with_tag_refs(conn, first.empty() ? nullptr : first.front(),
                                                                     *space, query->include_folders.value_or(true),
                                                                     rows, rows_read);
                           });
}

HttpResponse api_get_favorites(const ApiState& state, const RouteInput& input) {
  return space_read_reply<SpaceQuery>(
      state, input,
      [](db::Connection& conn, const std::string& space, const SpaceQuery&) {
        return db::get_favorite_bookmarks(conn, space);
      },
      write_json);
}

HttpResponse api_get_recently_added(const ApiState& state, const RouteInput& input) {
  return space_read_reply<SpaceQuery>(
      state, input,
      [](db::Connection& conn, const std::string& space, const SpaceQuery&) {
        return db::get_recent_bookmarks(conn, space);
      },
      write_json);
}

HttpResponse api_find_bookmark_by_url(const ApiState& state, const RouteInput& input) {
  return space_read_reply<UrlQuery>(
      state, input,
      [](db::Connection& conn, const std::string& space, const UrlQuery& query) {
        return db::find_bookmark_by_url(conn, query.url, space);
      },
      write_optional);
}

HttpResponse api_find_bookmark_by_chrome_id(const ApiState& state, const RouteInput& input) {
  auto query = query_record<ChromeIdQuery>(input);
  if (!query.ok()) return query.error();
  return reply(
      state.db->read([&](db::Connection& conn) { return db::find_bookmark_by_chrome_id(conn, query->chrome_id); }),
      write_optional);
}

HttpResponse api_get_bookmarks_by_tag(const ApiState& state, const RouteInput& input) {
  return space_read_reply<TagQuery>(
      state, input,
      [](db::Connection& conn, const std::string& space, const TagQuery& query) {
        return db::get_bookmarks_by_tag(conn, query.tag, space);
      },
      write_json);
}

HttpResponse api_get_bookmark_stats(const ApiState& state, const RouteInput& input) {
  return space_read_reply<SpaceQuery>(
      state, input,
      [](db::Connection& conn, const std::string& space, const SpaceQuery&) {
        return db::get_bookmark_stats(conn, space);
      },
      write_json);
}

HttpResponse api_search_bookmarks(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SearchQuery>(input);
  if (!query.ok()) return query.error();
  return tagged_rows_reply(state,
                           [&](db::Connection& conn, const db::HelperConnections& helpers, std::vector<Bookmark>& rows,
                               const db::RowsRead& rows_read) -> Result<db::TagRefs> {
                             auto space = resolve_space_id(conn, query->space_id);
                             if (!space.ok()) return space.error();
                             return db::search_with_tag_refs(conn, helpers,
                                                             {.space_id = *space,
                                                              .query = query->query,
                                                              .include_folders = query->include_folders.value_or(false),
                                                              .limit = query->limit.value_or(50),
                                                              .offset = query->offset.value_or(0)},
                                                             rows, rows_read);
                           });
}

}  // namespace tessaravine::app::api

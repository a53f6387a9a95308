// The folder routes: the items at the top level or inside one folder, the
// nested tree of a space, and the space's folders alone with their counts
// and the space's number of favourites.

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/bookmark_reads.h"
#include "shared/db/bookmark_tree.h"
#include "shared/db/folder_list.h"
#include "shared/db/sibling_order.h"
#include "shared/json/request_forms.h"

namespace tessaravine::app::api {

namespace {

// A function template or overload set can't be passed as an argument by its bare name; this
// generic lambda lets `reply` choose the to_json for its value's type.
auto write_json = [](const auto& value) { return to_json(value); };

// The view points into the caller's string, so that string must outlive the database call the view
// is passed to.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (text) return std::string_view(*text);
  return std::nullopt;
}

// Shared by the two children routes; no parent id means the top level. The space is resolved
// inside the read, so looking up the default and listing its items use the same connection.
Result<std::vector<Bookmark>> children(const ApiState& state, const std::optional<std::string>& parent_id,
                                       const SpaceQuery& query) {
  return state.db->read([&](db::Connection& conn) -> Result<std::vector<Bookmark>> {
    auto space = resolve_space_id(conn, query.space_id);
    if (!space.ok()) return space.error();
    return db::get_children(conn, *space, view_of(parent_id));
  });
}

}  // namespace

HttpResponse api_get_root_children(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  return reply(children(state, std::nullopt, *query), write_json);
}

// The folder comes from the route's id, while the query carries just the space.
HttpResponse api_get_folder_children(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  return reply(children(state, input.id, *query), write_json);
}

HttpResponse api_get_bookmark_tree(const ApiState& state, const RouteInput& input) {
  auto query = query_record<TreeQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->read([&](db::Connection& conn) -> Result<std::vector<BookmarkTreeNode>> {
    auto space = resolve_space_id(conn, query->space_id);
    if (!space.ok()) return space.error();
    // An absent root_id arrives as nullopt, but "root_id=" arrives as an empty string, unlike
    // space_id, where empty counts as absent.
    return db::build_bookmark_tree(conn, view_of(query->root_id), *space);
  }),
               write_json);
}

HttpResponse api_get_folders(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->read([&](db::Connection& conn) -> Result<FolderList> {
    auto space = resolve_space_id(conn, query->space_id);
    if (!space.ok()) return space.error();
    return db::list_folders(conn, *space);
  }),
               [](const FolderList& list) { return json::to_text(list); });
}

// The ids come from a JSON body, so the rejections of json_record apply before the list is looked
// at. No space is resolved: the ids alone select the bookmarks.
HttpResponse api_get_bookmark_paths(const ApiState& state, const RouteInput& input) {
  auto body = json_record<GetBookmarkPathsRequest>(input.request);
  if (!body.ok()) return body.error();
  // An empty list gets 200 with the text of an empty PathsByBookmark, without opening a read.
  if (body->bookmark_ids.empty()) return json_response(200, to_json(db::PathsByBookmark{}));
  auto paths = state.db->read([&](db::Connection& conn) { return db::get_bookmark_paths(conn, body->bookmark_ids); });
  // Just the message of the failure is kept; wrapping it as a database AppError gives the client
  // the same JSON error shape as the other folder routes.
  if (!paths.ok()) return api_error_response(AppError::database(paths.error().message));
  return json_response(200, to_json(*paths));
}

}  // namespace tessaravine::app::api

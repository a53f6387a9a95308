// The folder routes: the items at the top level or inside one folder, and
// the nested tree of a space.

#include <unordered_set>

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"
#include "shared/db/sibling_order.h"
#include "shared/json/request_forms.h"

namespace tessaravine::app::api {

namespace {

auto write_json = [](const auto& value) { return to_json(value); };

// The rows of one level with their tags, in sort order.
Result<std::vector<Bookmark>> level(db::Connection& conn, const std::optional<std::string>& parent_id,
                                    std::string_view space_id) {
  auto bookmarks = db::guard([&]() -> Result<std::vector<Bookmark>> {
    if (parent_id) {
      auto stmt = conn.query(
          "SELECT * FROM bookmarks WHERE parent_id = ?1 AND space_id = ?2 ORDER BY sort_order ASC, rowid ASC",
          *parent_id, space_id);
      return db::collect_bookmarks(stmt);
    }
    auto stmt = conn.query("SELECT * FROM bookmarks WHERE parent_id IS NULL AND space_id = ?1 ORDER BY sort_order ASC, rowid ASC",
                           space_id);
    return db::collect_bookmarks(stmt);
  });
  if (!bookmarks.ok() || bookmarks->empty()) return bookmarks;
  if (auto tagged = db::attach_tags(conn, *bookmarks); !tagged.ok()) return tagged.error();
  return bookmarks;
}

Result<std::vector<Bookmark>> children(const ApiState& state, const std::optional<std::string>& parent_id,
                                       const SpaceQuery& query) {
  return state.db->with([&](db::Connection& conn) -> Result<std::vector<Bookmark>> {
    auto space = resolve_space_id(conn, query.space_id);
    if (!space.ok()) return space.error();
    return level(conn, parent_id, *space);
  });
}

}  // namespace

// The tree below `root_id` (the top level when absent). A folder is expanded
// once and no deeper than the store's walks go, so damaged parent links
// that loop can't make the build endless.
Result<std::vector<BookmarkTreeNode>> api_bookmark_tree(db::Connection& conn, const std::optional<std::string>& root_id,
                                                        std::string_view space_id) {
  auto top = level(conn, root_id, space_id);
  if (!top.ok()) return top.error();
  std::vector<BookmarkTreeNode> roots;
  roots.reserve(top->size());
  for (auto& bookmark : *top) roots.push_back(BookmarkTreeNode{std::move(bookmark), {}});

  std::unordered_set<std::string> expanded;
  if (root_id) expanded.insert(*root_id);
  struct Pending {
    BookmarkTreeNode* node;
    int depth;
  };
  std::vector<Pending> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    if (it->bookmark.is_folder) stack.push_back({&*it, 1});
  }
  while (!stack.empty()) {
    Pending next = stack.back();
    stack.pop_back();
    if (next.depth > db::kMaxTreeDepth || !expanded.insert(next.node->bookmark.id).second) continue;
    auto items = level(conn, next.node->bookmark.id, space_id);
    if (!items.ok()) return items.error();
    auto& kids = next.node->children;
    kids.reserve(items->size());
    for (auto& bookmark : *items) kids.push_back(BookmarkTreeNode{std::move(bookmark), {}});
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if (it->bookmark.is_folder) stack.push_back({&*it, next.depth + 1});
    }
  }
  return roots;
}

HttpResponse api_get_root_children(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  return reply(children(state, std::nullopt, *query), write_json);
}

HttpResponse api_get_folder_children(const ApiState& state, const RouteInput& input) {
  auto query = query_record<SpaceQuery>(input);
  if (!query.ok()) return query.error();
  return reply(children(state, input.id, *query), write_json);
}

HttpResponse api_get_bookmark_tree(const ApiState& state, const RouteInput& input) {
  auto query = query_record<TreeQuery>(input);
  if (!query.ok()) return query.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::vector<BookmarkTreeNode>> {
                 auto space = resolve_space_id(conn, query->space_id);
                 if (!space.ok()) return space.error();
                 return api_bookmark_tree(conn, query->root_id, *space);
               }),
               write_json);
}

HttpResponse api_get_bookmark_paths(const ApiState& state, const RouteInput& input) {
  auto body = json_record<GetBookmarkPathsRequest>(input.request);
  if (!body.ok()) return body.error();
  if (body->bookmark_ids.empty()) return json_response(200, to_json(db::PathsByBookmark{}));
  auto paths = state.db->with([&](db::Connection& conn) { return db::get_bookmark_paths(conn, body->bookmark_ids); });
  if (!paths.ok()) return api_error_response(AppError::database(paths.error().message));
  return json_response(200, to_json(*paths));
}

}  // namespace tessaravine::app::api

// The routes that change bookmarks: create, update, delete one or many,
// flip the favourite mark, and move.

#include <fmt/format.h>

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/bookmarks.h"
#include "shared/db/sibling_order.h"
#include "shared/db/tags.h"
#include "shared/json/request_forms.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"

namespace tessaravine::app::api {

namespace {

auto write_bookmark = [](const Bookmark& bookmark) { return to_json(bookmark); };

// The row read back after a change, with its tags; a missing row is the
// database's "no rows" error.
Result<Bookmark> read_back(db::Connection& conn, std::string_view id) {
  Bookmark bookmark = conn.query("SELECT * FROM bookmarks WHERE id = ?1", id).one(db::bookmark_from_row);
  auto tags = db::get_tags_for_bookmark(conn, id);
  if (!tags.ok()) return tags.error();
  bookmark.tags = std::move(*tags);
  return bookmark;
}

std::optional<std::string> space_of(db::Connection& conn, std::string_view id) {
  return conn.query("SELECT space_id FROM bookmarks WHERE id = ?1", id)
      .optional([](const db::Row& row) { return row.get<std::optional<std::string>>(0); })
      .value_or(std::nullopt);
}

// A folder of the given space: NOT_FOUND "Bookmark not found" when no row
// has the id, VALIDATION_ERROR `not_folder` when it is no folder or belongs
// to another space.
Result<void> check_folder_in_space(db::Connection& conn, std::string_view id, std::string_view space_id,
                                   std::string_view not_folder) {
  auto folder = db::bookmark_is_folder(conn, id);
  if (!folder.ok()) return folder.error();
  if (!*folder || space_of(conn, id) != space_id) return AppError::validation(not_folder);
  return {};
}

}  // namespace

HttpResponse api_create_bookmark(const ApiState& state, const RouteInput& input) {
  auto body = json_record<CreateBookmarkApiRequest>(input.request);
  if (!body.ok()) return body.error();
  const CreateBookmarkRequest& request = body->request;
  return reply(
      state.db->with([&](db::Connection& conn) -> Result<Bookmark> {
        auto space = resolve_space_id(conn, body->space_id);
        if (!space.ok()) return space.error();
        if (!request.is_folder && !request.url) return AppError::validation("Bookmark must have a URL");
        if (request.parent_id) {
          auto parent = check_folder_in_space(conn, *request.parent_id, *space, "Parent must be a folder");
          if (!parent.ok()) return parent.error();
        }
        const std::string now = current_timestamp();
        const std::string id = generate_id();
        const std::vector<std::string> tags = request.tags.value_or(std::vector<std::string>{});
        std::int32_t sort_order = 0;
        if (request.sort_order) {
          sort_order = *request.sort_order;
        } else {
          auto next = db::next_sort_order(conn, *space, request.parent_id);
          sort_order = next.ok() ? *next : 0;
        }
        conn.execute(
            "INSERT INTO bookmarks (id, parent_id, title, url, description, favicon, chrome_id, add_date, is_folder, "
            "sort_order, created_at, updated_at, space_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
            id, request.parent_id, request.title, request.url, request.description, request.favicon, request.chrome_id,
            request.add_date, request.is_folder, sort_order, now, now, *space);
        auto linked = db::sync_bookmark_tags(conn, id, tags, *space);
        if (!linked.ok()) {
          // No half-saved bookmark: the row goes again, so a retry makes no duplicate.
          conn.execute("DELETE FROM bookmarks WHERE id = ?1", id);
          return linked.error();
        }
        return read_back(conn, id);
      }),
      write_bookmark, 201);
}

HttpResponse api_update_bookmark(const ApiState& state, const RouteInput& input) {
  auto body = json_record<UpdateBookmarkApiRequest>(input.request);
  if (!body.ok()) return body.error();
  const UpdateBookmarkRequest& request = body->request;
  return reply(state.db->with([&](db::Connection& conn) -> Result<Bookmark> {
                 auto stored = find_bookmark(conn, input.id);
                 if (!stored.ok()) return stored.error();
                 std::optional<std::string> space = body->space_id;
                 if (!space) space = space_of(conn, input.id);
                 if (!space) return AppError::validation("space_id is required");
                 const std::string now = current_timestamp();
                 conn.execute(
                     "UPDATE bookmarks SET title = ?1, url = ?2, description = ?3, favicon = ?4, sort_order = ?5, "
                     "updated_at = ?6 WHERE id = ?7",
                     request.title.value_or(stored->title), request.url ? request.url : stored->url,
                     request.description ? request.description : stored->description,
                     request.favicon ? request.favicon : stored->favicon,
                     request.sort_order.value_or(stored->sort_order), now, input.id);
                 if (request.tags) {
                   auto linked = db::sync_bookmark_tags(conn, input.id, *request.tags, *space);
                   if (!linked.ok()) return linked.error();
                 }
                 return read_back(conn, input.id);
               }),
               write_bookmark);
}

HttpResponse api_delete_bookmark(const ApiState& state, const RouteInput& input) {
  return reply_no_content(state.db->with([&](db::Connection& conn) -> Result<void> {
    if (auto found = find_bookmark(conn, input.id); !found.ok()) return found.error();
    // Descendants and tag links go with the row by their foreign keys.
    conn.execute("DELETE FROM bookmarks WHERE id = ?1", input.id);
    return {};
  }));
}

HttpResponse api_batch_delete_bookmarks(const ApiState& state, const RouteInput& input) {
  auto body = json_record<BatchDeleteRequest>(input.request);
  if (!body.ok()) return body.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<std::int64_t> {
                 if (body->ids.empty()) return 0;
                 auto placeholders = db::placeholder_list(body->ids);
                 auto stmt = conn.prepare(fmt::format("DELETE FROM bookmarks WHERE id IN ({})",
                                                      fmt::join(placeholders, ", ")));
                 std::vector<db::Value> values(body->ids.begin(), body->ids.end());
                 stmt.bind_values(values);
                 return stmt.execute();
               }),
               [](std::int64_t deleted) { return count_json("deleted", deleted); });
}

HttpResponse api_toggle_favorite(const ApiState& state, const RouteInput& input) {
  return reply(state.db->with([&](db::Connection& conn) { return db::toggle_favorite(conn, input.id); }),
               write_bookmark);
}

HttpResponse api_move_bookmark(const ApiState& state, const RouteInput& input) {
  auto body = json_record<MoveBookmarkApiRequest>(input.request);
  if (!body.ok()) return body.error();
  const MoveBookmarkRequest& request = body->request;
  return reply(
      state.db->with([&](db::Connection& conn) -> Result<Bookmark> {
        auto space = resolve_space_id(conn, body->space_id);
        if (!space.ok()) return space.error();
        auto moved = find_bookmark(conn, input.id);
        if (!moved.ok()) return moved.error();

        // Absent or null keeps the parent; "" is the top level.
        std::optional<std::string> target = moved->parent_id;
        bool parent_changes = false;
        if (request.new_parent_id) {
          if (request.new_parent_id->empty()) {
            target.reset();
            parent_changes = moved->parent_id.has_value();
          } else {
            target = *request.new_parent_id;
            parent_changes = moved->parent_id != target;
          }
        }
        if (parent_changes && target) {
          if (*target == input.id) return AppError::validation("Cannot move bookmark into itself");
          const std::string own_space = space_of(conn, input.id).value_or(*space);
          auto folder = check_folder_in_space(conn, *target, own_space, "Target must be a folder");
          if (!folder.ok()) return folder.error();
          // A chain that can't be walked to its end counts as a hit.
          if (moved->is_folder && db::is_ancestor_or_self(conn, *target, input.id)) {
            return AppError::validation("Cannot move folder into its descendant");
          }
        }

        auto target_view = [&]() -> std::optional<std::string_view> {
          if (target) return std::string_view(*target);
          return std::nullopt;
        };
        if (parent_changes) {
          const std::optional<std::string> old_parent = moved->parent_id;
          std::int32_t sort_order = 0;
          if (request.new_sort_order) {
            sort_order = *request.new_sort_order;
          } else {
            auto next = db::next_sort_order(conn, *space, target_view());
            sort_order = next.ok() ? *next : 0;
          }
          conn.execute("UPDATE bookmarks SET parent_id = ?1, sort_order = ?2, updated_at = ?3 WHERE id = ?4", target,
                       sort_order, current_timestamp(), input.id);
          std::optional<std::string_view> old_view;
          if (old_parent) old_view = *old_parent;
          if (auto renumbered = db::renumber_siblings(conn, *space, old_view); !renumbered.ok()) {
            return renumbered.error();
          }
          if (auto renumbered = db::renumber_siblings(conn, *space, target_view()); !renumbered.ok()) {
            return renumbered.error();
          }
        } else if (request.new_sort_order) {
          auto placed = db::move_to_index(conn, input.id, *request.new_sort_order, *space, target_view());
          if (!placed.ok()) return placed.error();
        }
        return read_back(conn, input.id);
      }),
      write_bookmark);
}

}  // namespace tessaravine::app::api

// The routes that change bookmarks: create, update, delete one or many,
// flip the favourite mark, and move.

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/bookmark_changes.h"
#include "shared/db/bookmark_reads.h"
#include "shared/db/bookmarks.h"
#include "shared/json/request_forms.h"

namespace tessaravine::app::api {

namespace {

// A lambda can be handed to `reply` as a value and fixes the Bookmark form of to_json, which an
// overloaded function name could not do by itself.
auto write_bookmark = [](const Bookmark& bookmark) { return to_json(bookmark); };

// A folder of the given space: NOT_FOUND "Bookmark not found" when no row
// has the id, VALIDATION_ERROR `not_folder` when it is no folder or belongs
// to another space.
Result<void> check_folder_in_space(db::Connection& conn, std::string_view id, std::string_view space_id,
                                   std::string_view not_folder) {
  auto folder = db::bookmark_is_folder(conn, id);
  if (!folder.ok()) return folder.error();
  // The folder test comes first, so the space is looked up only for a real folder. Both refusals
  // share one message, and the caller can't tell which of the two applied.
  if (!*folder || db::bookmark_space(conn, id) != space_id) return AppError::validation(not_folder);
  return {};
}

}  // namespace

// The space lookup, the parent check and the insert run inside one `with` call on the same
// connection, so the parent is checked in the same turn that uses it. Success is answered with
// 201.
HttpResponse api_create_bookmark(const ApiState& state, const RouteInput& input) {
  auto body = json_record<CreateBookmarkApiRequest>(input.request);
  if (!body.ok()) return body.error();
  const CreateBookmarkRequest& request = body->request;
  return reply(state.db->with([&](db::Connection& conn) -> Result<Bookmark> {
    auto space = resolve_space_id(conn, body->space_id);
    if (!space.ok()) return space.error();
    // A folder may lack a URL, a bookmark may not. Only an absent URL is refused here; an empty
    // string passes this test.
    if (!request.is_folder && !request.url) return AppError::validation("Bookmark must have a URL");
    // Without a parent_id there is nothing to check, and the insert receives the request with no
    // parent.
    if (request.parent_id) {
      auto parent = check_folder_in_space(conn, *request.parent_id, *space, "Parent must be a folder");
      if (!parent.ok()) return parent.error();
    }
    // This route stores no screenshot.
    CreateBookmarkRequest stored = request;
    // Cleared on a copy, because `request` is a const reference into the parsed body.
    stored.screenshot.reset();
    return db::insert_bookmark(conn, *space, stored);
  }),
               write_bookmark, 201);
}

HttpResponse api_update_bookmark(const ApiState& state, const RouteInput& input) {
  auto body = json_record<UpdateBookmarkApiRequest>(input.request);
  if (!body.ok()) return body.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<Bookmark> {
    // Looks the bookmark up first so that an unknown id is reported as such, before any question
    // about the space. The record found is not used further.
    if (auto stored = db::find_bookmark(conn, input.id); !stored.ok()) return stored.error();
    std::optional<std::string> space = body->space_id;
    // A space in the body wins over the stored one. With "a" in the body and "b" on the bookmark,
    // the update runs with "a"; with none in the body, it runs with "b".
    if (!space) space = db::bookmark_space(conn, input.id);
    if (!space) return AppError::validation("space_id is required");
    // This route leaves the screenshot as it is.
    UpdateBookmarkRequest request = body->request;
    request.screenshot.reset();
    return db::update_bookmark(conn, input.id, request, *space);
  }),
               write_bookmark);
}

HttpResponse api_delete_bookmark(const ApiState& state, const RouteInput& input) {
  return reply_no_content(state.db->with([&](db::Connection& conn) { return db::delete_bookmark(conn, input.id); }));
}

// The number answered is the one delete_bookmarks returns, not the length of the id list in the
// request.
HttpResponse api_batch_delete_bookmarks(const ApiState& state, const RouteInput& input) {
  auto body = json_record<BatchDeleteRequest>(input.request);
  if (!body.ok()) return body.error();
  return reply(state.db->with([&](db::Connection& conn) { return db::delete_bookmarks(conn, body->ids); }),
               [](std::int64_t deleted) { return count_json("deleted", deleted); });
}

// The request names no target state, so sending it twice flips the mark back again. Clients should
// take the new state from the bookmark in the reply.
HttpResponse api_toggle_favorite(const ApiState& state, const RouteInput& input) {
  return reply(state.db->with([&](db::Connection& conn) { return db::toggle_favorite(conn, input.id); }),
               write_bookmark);
}

HttpResponse api_move_bookmark(const ApiState& state, const RouteInput& input) {
  auto body = json_record<MoveBookmarkApiRequest>(input.request);
  if (!body.ok()) return body.error();
  return reply(state.db->with([&](db::Connection& conn) -> Result<Bookmark> {
    // The space is resolved from the request alone; unlike the update route, this one doesn't fall
    // back to the space stored on the bookmark.
    auto space = resolve_space_id(conn, body->space_id);
    if (!space.ok()) return space.error();
    return db::move_bookmark(conn, input.id, body->request, *space);
  }),
               write_bookmark);
}

}  // namespace tessaravine::app::api

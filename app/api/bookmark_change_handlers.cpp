// Deleting one bookmark and flipping its favourite mark.

#include "app/api/handler_support.h"
#include "app/api/reply_json.h"
#include "shared/db/bookmarks.h"

namespace tessaravine::app::api {

HttpResponse api_delete_bookmark(const ApiState& state, const RouteInput& input) {
  return reply_no_content(state.db->with([&](db::Connection& conn) -> Result<void> {
    if (auto found = find_bookmark(conn, input.id); !found.ok()) return found.error();
    // Descendants and tag links go with the row by their foreign keys.
    conn.execute("DELETE FROM bookmarks WHERE id = ?1", input.id);
    return {};
  }));
}

HttpResponse api_toggle_favorite(const ApiState& state, const RouteInput& input) {
  return reply(state.db->with([&](db::Connection& conn) { return db::toggle_favorite(conn, input.id); }),
               [](const Bookmark& bookmark) { return to_json(bookmark); });
}

}  // namespace tessaravine::app::api

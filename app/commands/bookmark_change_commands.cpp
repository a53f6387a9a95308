/*
 * Registers the commands that change bookmarks, each a thin lambda over one db function.
 * add_db_command reads the arguments by key into the template types, then runs the lambda on the
 * connection under the database lock, one call after another. Whatever the db function returns,
 * value or error, becomes the reply.
 */
#include "app/commands/bookmark_change_commands.h"

#include <limits>

#include "app/commands/command_frame.h"
#include "shared/db/bookmark_changes.h"
#include "shared/db/bookmarks.h"
#include "shared/json/request_forms.h"

namespace tessaravine::app::commands {

using Text = std::string;
using Texts = std::vector<std::string>;

void add_bookmark_change_commands(CommandRegistry& registry) {
  add_db_command<CreateBookmarkRequest, Text>(
      registry, "create_bookmark", {"request", "spaceId"},
      [](db::Connection& conn, const CreateBookmarkRequest& request, const Text& space) {
        return db::create_bookmark(conn, space, request);
      });
  // Keys pair with the template types by position. "id" and "spaceId" are both Text, so swapping
  // them would still compile and hand the lambda the wrong values.
  add_db_command<Text, UpdateBookmarkRequest, Text>(
      registry, "update_bookmark", {"id", "request", "spaceId"},
      [](db::Connection& conn, const Text& id, const UpdateBookmarkRequest& request, const Text& space) {
        return db::update_bookmark(conn, id, request, space);
      });
  add_db_command<Text>(registry, "toggle_favorite", {"id"},
                       [](db::Connection& conn, const Text& id) { return db::toggle_favorite(conn, id); });
  add_db_command<Text, MoveBookmarkRequest, Text>(
      registry, "move_bookmark", {"id", "request", "spaceId"},
      [](db::Connection& conn, const Text& id, const MoveBookmarkRequest& request, const Text& space) {
        return db::move_bookmark(conn, id, request, space);
      });
  add_db_command<Text>(registry, "delete_bookmark", {"id"},
                       [](db::Connection& conn, const Text& id) { return db::delete_bookmark(conn, id); });
  // The return type is spelled out because the body returns an error in one place and a number in
  // another, and both must become the same Result.
  add_db_command<Texts>(registry, "delete_bookmarks", {"ids"},
                        [](db::Connection& conn, const Texts& ids) -> Result<std::int32_t> {
                          auto deleted = db::delete_bookmarks(conn, ids);
                          if (!deleted.ok()) return deleted.error();
                          return static_cast<std::int32_t>(*deleted);
                        });
}

}  // namespace tessaravine::app::commands

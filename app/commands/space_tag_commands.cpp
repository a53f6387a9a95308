/*
 * Binds command names to store functions, each with its argument keys and a lambda that forwards
 * to the store. Template types, keys and the lambda's parameters after the connection correspond
 * by position, so a change to one needs the same change in the others. Lookups are registered with
 * add_db_read_command and changes with add_db_command; a new command has to pick the one that fits
 * what its store call does.
 */
#include "app/commands/space_tag_commands.h"

#include "app/commands/command_frame.h"
#include "shared/db/spaces.h"
#include "shared/db/tags.h"
#include "shared/json/request_forms.h"

namespace tessaravine::app::commands {

using Text = std::string;
using Texts = std::vector<std::string>;

void add_space_tag_commands(CommandRegistry& registry) {
  add_db_read_command<>(registry, "get_all_spaces", {}, [](db::Connection& conn) { return db::get_spaces(conn); });
  add_db_read_command<Text>(registry, "get_space", {"id"},
                            [](db::Connection& conn, const Text& id) { return db::get_space(conn, id); });
  add_db_read_command<>(registry, "get_default_space", {},
                        [](db::Connection& conn) { return db::get_default_space(conn); });
  // The fields sit one level down, under "request", rather than beside each other at the top of
  // the arguments.
  add_db_command<CreateSpaceRequest>(
      registry, "create_space", {"request"},
      [](db::Connection& conn, const CreateSpaceRequest& request) { return db::create_space(conn, request); });
  add_db_command<Text, UpdateSpaceRequest>(registry, "update_space", {"id", "request"},
                                           [](db::Connection& conn, const Text& id, const UpdateSpaceRequest& request) {
                                             return db::update_space(conn, id, request);
                                           });
  add_db_command<Text>(registry, "delete_space", {"id"},
                       [](db::Connection& conn, const Text& id) { return db::delete_space(conn, id); });
  // The sequence of the ids is itself the request, so it is handed on exactly as received.
  add_db_command<Texts>(registry, "reorder_spaces", {"spaceIds"},
                        [](db::Connection& conn, const Texts& ids) { return db::reorder_spaces(conn, ids); });

  add_db_read_command<Text>(registry, "get_all_tags", {"spaceId"}, [](db::Connection& conn, const Text& space) {
    return db::get_tags_with_count(conn, space);
  });
  // All three arguments are text, so swapping two keys would still compile and would, for
  // instance, rename in the wrong direction.
  add_db_command<Text, Text, Text>(registry, "rename_tag", {"oldName", "newName", "spaceId"},
                                   [](db::Connection& conn, const Text& old_name, const Text& new_name,
                                      const Text& space) { return db::rename_tag(conn, old_name, new_name, space); });
  add_db_command<Text, Text>(registry, "delete_tag", {"name", "spaceId"},
                             [](db::Connection& conn, const Text& name, const Text& space) {
                               return db::delete_tag_by_name(conn, name, space);
                             });
  // Tags are addressed by id here but by name in rename_tag and delete_tag. The space comes last,
  // after the request, in the types, keys and parameters alike.
  add_db_command<Text, UpdateTagRequest, Text>(
      registry, "update_tag", {"tagId", "request", "spaceId"},
      [](db::Connection& conn, const Text& tag_id, const UpdateTagRequest& request, const Text& space) {
        return db::update_tag(conn, tag_id, request, space);
      });
  add_db_command<Text>(registry, "cleanup_orphan_tags", {"spaceId"},
                       [](db::Connection& conn, const Text& space) { return db::delete_unused_tags(conn, space); });
}

}  // namespace tessaravine::app::commands

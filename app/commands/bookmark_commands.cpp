/*
 * Registers the commands that read bookmarks and folders. add_db_read_command turns the page's
 * arguments into typed values and runs each lambda on the read-only connection. The lambdas only
 * fill in defaults for optional arguments and pass the rest on to the db functions. Reads wait in
 * the same serial line as the changes, so a read called after a change runs after it.
 */
#include "app/commands/bookmark_commands.h"

#include "app/commands/command_frame.h"
#include "shared/db/bookmark_reads.h"
#include "shared/db/bookmark_tree.h"
#include "shared/db/bookmarks.h"
#include "shared/db/folder_list.h"
#include "shared/db/search.h"
#include "shared/json/request_forms.h"

namespace tessaravine::app::commands {

namespace {

using Text = std::string;
using OptionalText = std::optional<std::string>;

// The view points into `text` and owns nothing, so the argument must outlive the query. It does
// here, because the command frame keeps the values it has read until the body returns.
std::optional<std::string_view> view_of(const OptionalText& text) {
  if (text) return std::string_view(*text);
  return std::nullopt;
}

}  // namespace

void add_bookmark_read_commands(CommandRegistry& registry) {
  add_db_read_command<Text>(registry, "get_bookmark", {"id"},
                            [](db::Connection& conn, const Text& id) { return db::get_bookmark(conn, id); });
  // Without a value for includeFolders the list contains folders too, whereas search_bookmarks
  // below leaves them out by default.
  add_db_read_command<std::optional<bool>, Text>(
      registry, "get_all_bookmarks", {"includeFolders", "spaceId"},
      [](db::Connection& conn, const std::optional<bool>& include_folders, const Text& space) {
        return db::list_bookmarks(conn, space, include_folders.value_or(true));
      });
  // An empty parentId goes on as nullopt rather than as an empty text, so the query can tell "no
  // parent given" from a parent id.
  add_db_read_command<OptionalText, Text>(registry, "get_bookmarks_by_parent", {"parentId", "spaceId"},
                                          [](db::Connection& conn, const OptionalText& parent, const Text& space) {
                                            return db::get_children(conn, space, view_of(parent));
                                          });
  add_db_read_command<Text>(registry, "get_favorites", {"spaceId"}, [](db::Connection& conn, const Text& space) {
    return db::get_favorite_bookmarks(conn, space);
  });
  // The db function takes the tag before the space, unlike list_bookmarks and get_children, which
  // take the space first. Both are Text, so the compiler would not notice a swap.
  add_db_read_command<Text, Text>(registry, "get_bookmarks_by_tag", {"tag", "spaceId"},
                                  [](db::Connection& conn, const Text& tag, const Text& space) {
                                    return db::get_bookmarks_by_tag(conn, tag, space);
                                  });
  // A call that gives only a query gets at most 50 hits from offset 0, without folders. For the
  // next page the caller sends offset 50 and the same limit.
  add_db_read_command<SearchParams, Text>(registry, "search_bookmarks", {"params", "spaceId"},
                                          [](db::Connection& conn, const SearchParams& params, const Text& space) {
                                            // The search covers the whole space: parentId plays no part.
                                            return db::search_bookmarks(
                                                conn, {.space_id = space,
                                                       .query = params.query,
                                                       .include_folders = params.include_folders.value_or(false),
                                                       .limit = params.limit.value_or(50),
                                                       .offset = params.offset.value_or(0)});
                                          });
  add_db_read_command<Text, Text>(registry, "find_bookmark_by_url", {"url", "spaceId"},
                                  [](db::Connection& conn, const Text& url, const Text& space) {
                                    return db::find_bookmark_by_url(conn, url, space);
                                  });
  // The id is the only argument, as in get_bookmark, so the look-up is not told which space the
  // page is showing.
  add_db_read_command<Text>(
      registry, "find_bookmark_by_chrome_id", {"chromeId"},
      [](db::Connection& conn, const Text& id) { return db::find_bookmark_by_chrome_id(conn, id); });
  add_db_read_command<Text>(registry, "get_bookmark_stats", {"spaceId"}, [](db::Connection& conn, const Text& space) {
    return db::get_bookmark_stats(conn, space);
  });
  // An empty rootId becomes nullopt, the same call the export makes to get the tree of a whole
  // space.
  add_db_read_command<OptionalText, Text>(registry, "get_bookmark_tree", {"rootId", "spaceId"},
                                          [](db::Connection& conn, const OptionalText& root, const Text& space) {
                                            return db::build_bookmark_tree(conn, view_of(root), space);
                                          });
  add_db_read_command<Text>(registry, "get_folders", {"spaceId"},
                            [](db::Connection& conn, const Text& space) { return db::list_folders(conn, space); });
}

}  // namespace tessaravine::app::commands

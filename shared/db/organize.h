#pragma once

// The database work of the AI organisation: gathering the bookmarks behind a
// selection of bookmark and folder ids, the folder path of a bookmark, and
// the folder look-ups and moves that apply an accepted proposal. Every
// function takes the open connection its caller holds (under the desktop's
// database lock); none is safe to call on one connection from two threads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/db/guard.h"
#include "shared/db/sqlite.h"
#include "shared/models/bookmark.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// The non-folder rows behind the ids, each once, at its first place: a
// bookmark id stands for itself, a folder id for every bookmark below it
// (collect_folder_children). Ids that match no readable row are skipped;
// rows are found whatever their space. Fails only when a folder's children
// can't be read (DATABASE_ERROR).
Result<std::vector<Bookmark>> collect_selected_bookmarks(Connection& conn, std::span<const std::string> ids);

// The first of the ids whose row belongs to another space than `space_id`;
// ids that match no row are not counted. DATABASE_ERROR when a row can't be read.
Result<std::optional<std::string>> first_id_outside_space(Connection& conn, std::span<const std::string> ids,
                                                          std::string_view space_id);

// Every non-folder row below the folder, depth first, each level by sort
// order. A folder met a second time (parent links that loop) is not
// expanded again, so the walk always ends.
Result<std::vector<Bookmark>> collect_folder_children(Connection& conn, std::string_view folder_id);

// The titles of the row's folders from the top level down, joined by "/";
// empty at the top level. A parent that can't be read ends the path there;
// a loop in the parent links ends it at the first row met again. Never fails.
std::string get_bookmark_folder_path(Connection& conn, std::string_view id);

// The folders of one space that an apply may reuse, found by parent (the
// top level when none) and exact title. Each parent's folders are read once,
// in row order, so the first of several folders with one title is the one
// found; folders made during the apply are added with remember(). A parent
// whose folders can't be read has none to reuse.
class ReusableFolders {
 public:
  ReusableFolders(Connection& conn, std::string space_id) : conn_(conn), space_id_(std::move(space_id)) {}

  std::optional<std::string> find(std::optional<std::string_view> parent_id, std::string_view title);
  void remember(std::optional<std::string_view> parent_id, std::string title, std::string id);

 private:
  using TitleToId = std::unordered_map<std::string, std::string>;
  TitleToId& folders_under(std::optional<std::string_view> parent_id);

  Connection& conn_;
  std::string space_id_;
  std::unordered_map<std::string, TitleToId> by_parent_;  // keyed "top" or "in:<parent id>"
};

// Moves rows of one space to the end of folders, one row at a time, for one
// apply that holds the connection throughout. The next sort order of each
// folder is read once and then counted on, so a run of moves into the same
// folder costs one update each.
class FolderEndMoves {
 public:
  enum class Outcome {
    moved,            // the row now ends the folder
    no_such_row,      // no row has the id: nothing changed
    other_space,      // the row belongs to another space: left alone
    into_own_subtree  // a folder into itself or below itself: left alone
  };

  FolderEndMoves(Connection& conn, std::string space_id) : conn_(conn), space_id_(std::move(space_id)) {}

  // The new sort order is one more than the largest among the folder's
  // children. A failing update is DATABASE_ERROR with the database's text.
  Result<Outcome> move_to_end(std::string_view bookmark_id, std::string_view folder_id);

 private:
  std::int32_t next_sort_order(const std::string& folder_id);

  Connection& conn_;
  std::string space_id_;
  // Folder id -> the largest sort order among its children.
  std::unordered_map<std::string, std::int32_t> last_sort_order_;
};

}  // namespace tessaravine::db

/*
 * Gathers the bookmarks below folders or a selection, builds folder paths, and supports moving
 * rows and reusing folders in bulk. Selections are expanded through collect_folder_children, so
 * both share one depth-first order. ReusableFolders and FolderEndMoves each remember per folder
 * what they read, so a long run does not repeat the same query; both must be told of, or make, the
 * changes they rely on. Nothing here opens a transaction, so several moves form one unit only
 * inside one of the caller's.
 */
#include "shared/db/organize.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"
#include "shared/db/sibling_order.h"
#include "shared/util/time.h"

namespace tessaravine::db {

namespace {

// The row with the id; none when it can't be found or read.
std::optional<Bookmark> read_row_quietly(Connection& conn, std::string_view id) {
  try {
    return conn.query("SELECT * FROM bookmarks WHERE id = ?1", id).optional(bookmark_from_row);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::vector<Bookmark> read_children(Connection& conn, std::string_view folder_id) {
  Statement stmt =
      conn.query("SELECT * FROM bookmarks WHERE parent_id = ?1 ORDER BY sort_order ASC, rowid ASC", folder_id);
  return collect_bookmarks(stmt);
}

}  // namespace

// Walks depth first with an explicit stack, so nesting cannot exhaust the call stack. Folders are
// expanded in place but not returned: for children a, folder G holding c, then b, the result is a,
// c, b. An unknown or empty folder gives an empty list.
Result<std::vector<Bookmark>> collect_folder_children(Connection& conn, std::string_view folder_id) {
  return guard([&]() -> Result<std::vector<Bookmark>> {
    std::vector<Bookmark> out;
    // Seeded with the starting folder, so a parent loop leading back to it is not read again.
    std::unordered_set<std::string> expanded{std::string(folder_id)};
    // One entry per open folder: its children and the next one to visit.
    struct Level {
      std::vector<Bookmark> children;
      std::size_t next = 0;
    };
    std::vector<Level> open;
    open.push_back({read_children(conn, folder_id)});
    while (!open.empty()) {
      Level& level = open.back();
      if (level.next == level.children.size()) {
        open.pop_back();
        continue;
      }
      Bookmark& child = level.children[level.next++];
      if (!child.is_folder) {
        out.push_back(std::move(child));
      } else if (expanded.insert(child.id).second) {
        // Read before the push, while `child` is still valid: growing `open` may relocate its
        // levels.
        std::vector<Bookmark> grandchildren = read_children(conn, child.id);
        open.push_back({std::move(grandchildren)});  // `level` is not used after this
      }
    }
    return out;
  });
}

// Keeps the order of `ids` and takes each bookmark once, at its first appearance, so one selected
// both directly and through its folder is not doubled. An id that is missing or unreadable is
// skipped, but a failure while reading below a folder ends the whole call with that error.
Result<std::vector<Bookmark>> collect_selected_bookmarks(Connection& conn, std::span<const std::string> ids) {
  std::vector<Bookmark> out;
  std::unordered_set<std::string> taken;
  auto take = [&](Bookmark&& bookmark) {
    if (taken.insert(bookmark.id).second) out.push_back(std::move(bookmark));
  };
  for (const auto& id : ids) {
    std::optional<Bookmark> row = read_row_quietly(conn, id);
    if (!row) continue;
    if (!row->is_folder) {
      take(std::move(*row));
      continue;
    }
    auto below = collect_folder_children(conn, row->id);
    if (!below.ok()) return below.error();
    for (auto& bookmark : *below) take(std::move(bookmark));
  }
  return out;
}

// Stops at the first id, in the order given, whose row lies in another space. Ids without a row
// pass, so an empty result does not prove that all of them exist.
Result<std::optional<std::string>> first_id_outside_space(Connection& conn, std::span<const std::string> ids,
                                                          std::string_view space_id) {
  try {
    for (const auto& id : ids) {
      auto space = conn.query("SELECT space_id FROM bookmarks WHERE id = ?1", id).optional([](const Row& r) {
        return r.get<std::string>(0);
      });
      if (space && *space != space_id) return std::optional<std::string>(id);
    }
  } catch (const Error& error) {
    return AppError::from_db_error(error);
  }
  return std::optional<std::string>();
}

// Climbs from the row to the top, then reverses: row c in b in a collects c, b, a and gives "a/b".
// A top-level or missing row gives an empty path. A failed read or a missing parent ends the
// climb, leaving the part already found.
std::string get_bookmark_folder_path(Connection& conn, std::string_view id) {
  std::vector<std::string> titles;
  std::unordered_set<std::string> seen;
  std::optional<std::string> current{std::string(id)};
  // Allows the row itself plus kMaxTreeDepth ancestors; `seen` stops a parent loop.
  while (current && titles.size() <= static_cast<std::size_t>(kMaxTreeDepth) && seen.insert(*current).second) {
    std::optional<std::pair<std::string, std::optional<std::string>>> row;
    try {
      row = conn.query("SELECT title, parent_id FROM bookmarks WHERE id = ?1", *current).optional([](const Row& r) {
        return std::pair{r.get<std::string>(0), r.get<std::optional<std::string>>(1)};
      });
    } catch (const Error&) {
      break;
    }
    if (!row) break;
    titles.push_back(std::move(row->first));
    current = std::move(row->second);
  }
  std::reverse(titles.begin(), titles.end());
  if (!titles.empty()) titles.pop_back();  // the row's own title
  std::string path;
  for (const auto& title : titles) {
    if (!path.empty()) path += '/';
    path += title;
  }
  return path;
}

// Loads a parent's folders on first use and answers from memory afterwards. Among equal titles the
// lowest rowid wins, since try_emplace ignores later ones. A failed load stays cached as empty and
// is not retried.
ReusableFolders::TitleToId& ReusableFolders::folders_under(std::optional<std::string_view> parent_id) {
  // The prefix keeps a parent whose id is "top" ("in:top") apart from the top level.
  std::string key = parent_id ? "in:" + std::string(*parent_id) : std::string("top");
  auto [it, added] = by_parent_.try_emplace(std::move(key));
  auto& folders = it->second;
  if (!added) return folders;
  // "+" keeps the planner on the parent index: the space and the folder flag
  // match most rows of a large space, the parent only a few.
  auto keep_first = [&](const Row& r) {
    folders.try_emplace(r.get<std::string>(1), r.get<std::string>(0));
    return 0;
  };
  try {
    if (parent_id) {
      conn_
          .query(
              "SELECT id, title FROM bookmarks WHERE parent_id = ?1 AND +is_folder = 1 AND +space_id = ?2 "
              "ORDER BY rowid",
              *parent_id, space_id_)
          .collect(keep_first);
    } else {
      conn_
          .query(
              "SELECT id, title FROM bookmarks WHERE parent_id IS NULL AND +is_folder = 1 AND +space_id = ?1 "
              "ORDER BY rowid",
              space_id_)
          .collect(keep_first);
    }
  } catch (const Error&) {
    it->second.clear();  // nothing to reuse: new folders are made
  }
  return it->second;
}

std::optional<std::string> ReusableFolders::find(std::optional<std::string_view> parent_id, std::string_view title) {
  TitleToId& folders = folders_under(parent_id);
  auto it = folders.find(std::string(title));
  if (it == folders.end()) return std::nullopt;
  return it->second;
}

// Makes a newly created folder visible to later find calls. A title already known under that
// parent keeps its earlier id.
void ReusableFolders::remember(std::optional<std::string_view> parent_id, std::string title, std::string id) {
  folders_under(parent_id).try_emplace(std::move(title), std::move(id));
}

// Gives the largest sort order plus one, so an empty folder starts at 1. The result is not
// recorded here; move_to_end does that once its update succeeds, so a failed move uses up no
// number.
std::int32_t FolderEndMoves::next_sort_order(const std::string& folder_id) {
  auto it = last_sort_order_.find(folder_id);
  if (it == last_sort_order_.end()) {
    std::int32_t last = 0;
    try {
      last = conn_.query_scalar<std::int32_t>("SELECT COALESCE(MAX(sort_order), 0) FROM bookmarks WHERE parent_id = ?1",
                                              folder_id);
    } catch (const Error&) {
      last = 0;  // placed first rather than not at all
    }
    it = last_sort_order_.emplace(folder_id, last).first;
  }
  // At the largest value the order repeats instead of overflowing, and siblings then tie.
  if (it->second == std::numeric_limits<std::int32_t>::max()) return it->second;
  return it->second + 1;
}

Result<FolderEndMoves::Outcome> FolderEndMoves::move_to_end(std::string_view bookmark_id, std::string_view folder_id) {
  struct Place {
    std::optional<std::string> parent_id;
    bool is_folder;
    std::string space_id;
  };
  std::optional<Place> place;
  try {
    place =
        conn_.query("SELECT parent_id, is_folder, space_id FROM bookmarks WHERE id = ?1", bookmark_id)
            .optional([](const Row& r) {
              return Place{r.get<std::optional<std::string>>(0), r.get<std::int64_t>(1) == 1, r.get<std::string>(2)};
            });
  } catch (const Error& error) {
    return AppError::from_db_error(error);
  }
  if (!place) return Outcome::no_such_row;
  if (place->space_id != space_id_) return Outcome::other_space;
  // Only a folder can have rows below it; putting one under itself would form a loop cut off from
  // the top level.
  if (place->is_folder && is_ancestor_or_self(conn_, folder_id, bookmark_id)) return Outcome::into_own_subtree;

  const std::string folder(folder_id);
  const std::int32_t sort_order = next_sort_order(folder);
  try {
    conn_.execute("UPDATE bookmarks SET parent_id = ?1, sort_order = ?2, updated_at = ?3 WHERE id = ?4", folder,
                  sort_order, current_timestamp(), bookmark_id);
  } catch (const Error& error) {
    return AppError::from_db_error(error);
  }
  // Spares the next move into this folder a query: after a largest order of 3, two moves get 4 and
  // 5. A move within the same folder keeps this entry, as the row now holds the largest order.
  last_sort_order_[folder] = sort_order;
  // The row left its old folder, whose largest sort order may have been its own.
  if (place->parent_id && *place->parent_id != folder) last_sort_order_.erase(*place->parent_id);
  return Outcome::moved;
}

}  // namespace tessaravine::db

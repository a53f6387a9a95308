/*
 * Changes stored bookmarks with SQL on the caller's connection. Updating, deleting one row and
 * moving first read that row, so an unknown id ends the call before anything is written; deleting
 * a list goes straight to its statements. The deletes flatten the subtree and then remove it, both
 * inside one transaction. Updating and moving end by reading the row back, so the caller gets what
 * the table now holds rather than an echo of the request.
 */
#include "shared/db/bookmark_changes.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "shared/db/bookmark_reads.h"
#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"
#include "shared/db/sibling_order.h"
#include "shared/db/tags.h"
#include "shared/util/time.h"

namespace tessaravine::db {

namespace {

// The view points into `text`, which must outlive it. None stays none, the top level in
// move_bookmark.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (text) return std::string_view(*text);
  return std::nullopt;
}

}  // namespace

Result<Bookmark> update_bookmark(Connection& conn, std::string_view id, const UpdateBookmarkRequest& request,
                                 std::string_view space_id) {
  // Also the source of each field the request leaves out.
  auto stored = find_bookmark(conn, id);
  if (!stored.ok()) return stored.error();
  // Only the outcome counts here: tags that can't be read end the update before the row is
  // written.
  if (auto tags = get_tags_for_bookmark(conn, id); !tags.ok()) return tags.error();
  if (request.tags) {
    // The tag linking would refuse a missing space after the fields were
    // written; refuse it first so a failed update stores nothing.
    auto space_exists = guard([&]() -> Result<bool> {
      return conn.query_scalar<int>("SELECT COUNT(*) FROM spaces WHERE id = ?1", space_id) > 0;
    });
    if (space_exists.ok() && !*space_exists) {
      return AppError::validation(fmt::format("space_id '{}' 不存在", space_id));
    }
  }
  auto written = guard([&]() -> Result<void> {
    // Each listed column is written every time, an absent field with its stored value. So a
    // request can't set a URL back to NULL, though it can store an empty text. The sort order is
    // stored as given; siblings are not renumbered here.
    conn.execute(
        "UPDATE bookmarks SET title = ?1, url = ?2, description = ?3, favicon = ?4, screenshot = ?5, sort_order = ?6, "
        "updated_at = ?7 WHERE id = ?8",
        request.title.value_or(stored->title), request.url ? request.url : stored->url,
        request.description ? request.description : stored->description,
        request.favicon ? request.favicon : stored->favicon,
        request.screenshot ? request.screenshot : stored->screenshot, request.sort_order.value_or(stored->sort_order),
        current_timestamp(), id);
    return {};
  });
  if (!written.ok()) return written.error();
  if (request.tags) {
    if (auto linked = sync_bookmark_tags(conn, id, *request.tags, space_id); !linked.ok()) return linked.error();
  }
  return read_back_bookmark(conn, id);
}

Result<void> delete_bookmark(Connection& conn, std::string_view id) {
  // Without this read, an unknown id would delete nothing and still report success.
  if (auto found = find_bookmark(conn, id); !found.ok()) return found.error();
  // Descendants and tag links go with the row by their foreign keys. Every
  // descendant is first made a direct child of the row, so the cascade is one
  // level deep whatever the depth of the subtree (the engine limits how deep
  // cascades nest).
  return in_one_transaction<void>(conn, [&]() -> Result<void> {
    // With a > b > c > d, deleting a first makes b, c and d its direct children. UNION drops ids
    // already found, so even a loop of parents ends the recursion, and `id != ?1` keeps such a
    // loop from making the row its own parent.
    conn.execute(
        "WITH RECURSIVE below(id) AS (SELECT id FROM bookmarks WHERE parent_id = ?1 "
        "UNION SELECT b.id FROM bookmarks b JOIN below ON b.parent_id = below.id) "
        "UPDATE bookmarks SET parent_id = ?1 WHERE id IN (SELECT id FROM below) AND id != ?1",
        id);
    conn.execute("DELETE FROM bookmarks WHERE id = ?1", id);
    return {};
  });
}

Result<std::int64_t> delete_bookmarks(Connection& conn, std::span<const std::string> ids) {
  if (ids.empty()) return 0;
  // The list appears twice in the query below but its values are bound once, so the placeholders
  // have to be numbered.
  const std::string listed = fmt::format("{}", fmt::join(placeholder_list(ids), ", "));
  std::vector<Value> values(ids.begin(), ids.end());
  return in_one_transaction<std::int64_t>(conn, [&]() -> Result<std::int64_t> {
    // As for one row: each unlisted descendant becomes a direct child of its
    // nearest listed ancestor, so the cascades stay shallow.
    auto below =
        conn.prepare(fmt::format("WITH RECURSIVE below(id, root) AS (SELECT id, id FROM bookmarks WHERE id IN ({0}) "
                                 "UNION SELECT b.id, below.root FROM bookmarks b JOIN below ON b.parent_id = below.id "
                                 "WHERE b.id NOT IN ({0})) "
                                 "SELECT id, root FROM below WHERE id != root",
                                 listed));
    below.bind_values(values);
    // Collected in full before the first UPDATE, because the updates change the very parent_id the
    // query walks.
    auto moves = below.collect([](const Row& row) {
      return std::pair<std::string, std::string>(row.get<std::string>(0), row.get<std::string>(1));
    });
    // With a > b > c > d and both a and c listed, the moves are b to a and d to c. A row has one
    // parent, so it is reached from one root and moved once.
    for (const auto& [row, root] : moves) conn.execute("UPDATE bookmarks SET parent_id = ?1 WHERE id = ?2", root, row);
    auto stmt = conn.prepare(fmt::format("DELETE FROM bookmarks WHERE id IN ({})", listed));
    stmt.bind_values(values);
    return static_cast<std::int64_t>(stmt.execute());
  });
}

Result<Bookmark> move_bookmark(Connection& conn, std::string_view id, const MoveBookmarkRequest& request,
                               std::string_view space_id) {
  auto moved = find_bookmark(conn, id);
  if (!moved.ok()) return moved.error();

  // Absent keeps the parent; "" is the top level.
  std::optional<std::string> target = moved->parent_id;
  // Stays false when the request names the parent the row already has; such a request only
  // reorders.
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
    // Tested before the folder is read, so this case gets its own message.
    if (*target == id) return AppError::validation("Cannot move bookmark into itself");
    auto folder = bookmark_is_folder(conn, *target);
    if (!folder.ok()) return folder.error();
    // Only a folder of the row's own space can take it.
    const std::string own_space = bookmark_space(conn, id).value_or(std::string(space_id));
    if (!*folder || bookmark_space(conn, *target) != own_space) {
      return AppError::validation("Target must be a folder");
    }
    // A parent chain that can't be walked to its end counts as a hit.
    if (moved->is_folder && is_ancestor_or_self(conn, *target, id)) {
      // With a > b > c, moving a under c ends here: the chain up from c meets a.
      return AppError::validation("Cannot move folder into its descendant");
    }
  }

  if (parent_changes) {
    const std::optional<std::string> old_parent = moved->parent_id;
    // A provisional place: the renumbering below settles the final one. The next free place is
    // asked for before the UPDATE, while the row is still outside its new group.
    std::int32_t sort_order = 0;
    if (request.new_sort_order) {
      sort_order = *request.new_sort_order;
    } else if (auto next = next_sort_order(conn, space_id, view_of(target)); next.ok()) {
      sort_order = *next;
    }
    auto written = guard([&]() -> Result<void> {
      conn.execute("UPDATE bookmarks SET parent_id = ?1, sort_order = ?2, updated_at = ?3 WHERE id = ?4", target,
                   sort_order, current_timestamp(), id);
      return {};
    });
    if (!written.ok()) return written.error();
    // Closes the gap the row left: orders 0, 2 become 0, 1.
    if (auto renumbered = renumber_siblings(conn, space_id, view_of(old_parent)); !renumbered.ok()) {
      return renumbered.error();
    }
    if (auto renumbered = renumber_siblings(conn, space_id, view_of(target)); !renumbered.ok()) {
      return renumbered.error();
    }
  } else if (request.new_sort_order) {
    // The parent is unchanged, so `target` still names the row's own group.
    if (auto placed = move_to_index(conn, id, *request.new_sort_order, space_id, view_of(target)); !placed.ok()) {
      return placed.error();
    }
  }
  // Renumbering may have changed the order just stored, so the row is read again.
  return read_back_bookmark(conn, id);
}

}  // namespace tessaravine::db

#include "shared/db/sibling_order.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "shared/db/guard.h"
#include "shared/util/time.h"

namespace tessaravine::db {
namespace {

// Ids bound per statement when reading many rows by id.
constexpr std::size_t kIdsPerStatement = 500;

// The ids of the siblings in their order; equal sort orders keep insertion order.
std::vector<std::string> sibling_ids(Connection& conn, std::string_view space_id,
                                     std::optional<std::string_view> parent_id) {
  auto read_id = [](const Row& row) { return row.get<std::string>(0); };
  if (parent_id)
    return conn
        .query("SELECT id FROM bookmarks WHERE parent_id = ?1 AND space_id = ?2 ORDER BY sort_order ASC, rowid ASC",
               *parent_id, space_id)
        .collect(read_id);
  return conn
      .query("SELECT id FROM bookmarks WHERE parent_id IS NULL AND space_id = ?1 ORDER BY sort_order ASC, rowid ASC",
             space_id)
      .collect(read_id);
}

void write_sort_order(Connection& conn, std::span<const std::string> ids) {
  std::string now = current_timestamp();
  for (std::size_t i = 0; i < ids.size(); ++i)
    conn.execute("UPDATE bookmarks SET sort_order = ?1, updated_at = ?2 WHERE id = ?3", static_cast<std::int32_t>(i),
                 now, ids[i]);
}

// Runs `statement` (one "{}" for the placeholders) over the ids in chunks,
// handing every row to `on_row`.
template <class F>
void for_rows_by_ids(Connection& conn, std::string_view statement, std::span<const std::string> ids, F&& on_row) {
  for (std::size_t start = 0; start < ids.size(); start += kIdsPerStatement) {
    auto chunk = ids.subspan(start, std::min(kIdsPerStatement, ids.size() - start));
    std::string placeholders;
    placeholders.reserve(chunk.size() * 2);
    for (std::size_t i = 0; i < chunk.size(); ++i) placeholders += i == 0 ? "?" : ",?";
    Statement stmt = conn.prepare_cached(fmt::format(fmt::runtime(statement), placeholders));
    for (std::size_t i = 0; i < chunk.size(); ++i) stmt.bind(static_cast<int>(i) + 1, chunk[i]);
    while (stmt.step()) on_row(stmt.row());
  }
}

}  // namespace

Result<std::int32_t> next_sort_order(Connection& conn, std::string_view space_id,
                                     std::optional<std::string_view> parent_id) {
  return guard([&]() -> Result<std::int32_t> {
    std::optional<int> max =
        parent_id
            ? conn.query_scalar<std::optional<int>>(
                  "SELECT MAX(sort_order) FROM bookmarks WHERE parent_id = ?1 AND space_id = ?2", *parent_id, space_id)
            : conn.query_scalar<std::optional<int>>(
                  "SELECT MAX(sort_order) FROM bookmarks WHERE parent_id IS NULL AND space_id = ?1", space_id);
    if (!max) return 0;
    // At the top of the range a new row shares the last position instead
    // of wrapping round to the front.
    return *max == std::numeric_limits<std::int32_t>::max() ? *max : *max + 1;
  });
}

Result<void> renumber_siblings(Connection& conn, std::string_view space_id, std::optional<std::string_view> parent_id) {
  return guard([&]() -> Result<void> {
    std::vector<std::string> ids = sibling_ids(conn, space_id, parent_id);
    if (ids.size() < 2) return {};
    write_sort_order(conn, ids);
    return {};
  });
}

Result<void> set_sort_order(Connection& conn, std::span<const std::string> ids) {
  return guard([&]() -> Result<void> {
    write_sort_order(conn, ids);
    return {};
  });
}

Result<void> move_to_index(Connection& conn, std::string_view id, std::int32_t position, std::string_view space_id,
                           std::optional<std::string_view> parent_id) {
  return guard([&]() -> Result<void> {
    std::vector<std::string> ids = sibling_ids(conn, space_id, parent_id);
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return {};
    std::string moved = std::move(*found);
    ids.erase(found);
    // A negative position counts as past the end.
    std::size_t index = position < 0 ? ids.size() : std::min(static_cast<std::size_t>(position), ids.size());
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
    write_sort_order(conn, ids);
    return {};
  });
}

bool is_ancestor_or_self(Connection& conn, std::string_view start_id, std::string_view candidate_id) {
  std::string current(start_id);
  std::unordered_set<std::string> seen;
  for (int depth = 0; depth <= kMaxTreeDepth; ++depth) {
    if (current == candidate_id) return true;
    if (!seen.insert(current).second) return true;  // a loop in the parent links
    std::optional<std::optional<std::string>> parent;
    try {
      parent = conn.query("SELECT parent_id FROM bookmarks WHERE id = ?1", current).optional([](const Row& row) {
        return row.get<std::optional<std::string>>(0);
      });
    } catch (const Error&) {
      return true;  // the chain can't be read: no answer, so no move
    }
    if (!parent || !*parent) return false;
    current = std::move(**parent);
  }
  return true;  // deeper than any tree the store builds
}

Result<PathsByBookmark> get_bookmark_paths(Connection& conn, std::span<const std::string> ids) {
  return guard([&]() -> Result<PathsByBookmark> {
    PathsByBookmark result;
    if (ids.empty()) return result;

    std::unordered_map<std::string, std::optional<std::string>> parent_of;
    parent_of.reserve(ids.size());
    for_rows_by_ids(conn, "SELECT id, parent_id FROM bookmarks WHERE id IN ({})", ids, [&](const Row& row) {
      parent_of[row.get<std::string>(0)] = row.get<std::optional<std::string>>(1);
    });

    struct Fetched {
      std::string title;
      std::optional<std::string> parent_id;
    };
    std::unordered_map<std::string, Fetched> fetched;
    std::unordered_set<std::string> pending_set;
    for (const auto& [id, parent] : parent_of)
      if (parent) pending_set.insert(*parent);

    // One pass per level of ancestors; rows already fetched are not asked for again.
    while (!pending_set.empty()) {
      std::vector<std::string> pending(pending_set.begin(), pending_set.end());
      pending_set.clear();
      for_rows_by_ids(conn, "SELECT id, title, parent_id FROM bookmarks WHERE id IN ({})", pending,
                      [&](const Row& row) {
                        std::string id = row.get<std::string>(0);
                        Fetched entry{row.get<std::string>(1), row.get<std::optional<std::string>>(2)};
                        if (entry.parent_id && !fetched.contains(*entry.parent_id))
                          pending_set.insert(*entry.parent_id);
                        fetched.insert_or_assign(std::move(id), std::move(entry));
                      });
      // A parent fetched later in the same pass needs no second look-up.
      std::erase_if(pending_set, [&](const std::string& id) { return fetched.contains(id); });
    }

    result.reserve(ids.size());
    std::unordered_set<std::string_view> seen;
    for (const auto& id : ids) {
      std::vector<PathEntry> path;
      auto pair = parent_of.find(id);
      if (pair != parent_of.end() && pair->second) {
        seen.clear();
        seen.insert(id);
        const std::string* current = &*pair->second;
        // Damaged data may hold a loop: each row is visited once, and the
        // walk ends at the depth no tree of the store reaches.
        while (path.size() < static_cast<std::size_t>(kMaxTreeDepth) && seen.insert(*current).second) {
          auto row = fetched.find(*current);
          if (row == fetched.end()) break;
          path.push_back(PathEntry{row->first, row->second.title});
          if (!row->second.parent_id) break;
          current = &*row->second.parent_id;
        }
        std::reverse(path.begin(), path.end());
      }
      result.insert_or_assign(id, std::move(path));
    }
    return result;
  });
}

}  // namespace tessaravine::db

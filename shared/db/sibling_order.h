#pragma once

// The place of a row in the folder tree: sort positions among siblings,
// ancestor checks and the folder paths of bookmarks.
// Each works on the caller's connection, which the caller holds for the
// whole call; nothing here takes a lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/bookmark.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// Bookmark id -> its ancestor folders, top-most first, direct parent last.
using PathsByBookmark = std::unordered_map<std::string, std::vector<PathEntry>>;

// Longest parent chain that the walks over parent links follow.
inline constexpr int kMaxTreeDepth = 10000;

// One more than the largest sort order among the children of the parent
// (the top level of the space when absent); 0 when there are none.
Result<std::int32_t> next_sort_order(Connection& conn, std::string_view space_id,
                                     std::optional<std::string_view> parent_id);
// Gives the siblings 0, 1, 2, ... in their current order; a single sibling
// keeps its sort order.
Result<void> renumber_siblings(Connection& conn, std::string_view space_id, std::optional<std::string_view> parent_id);
// The row of ids[i] gets sort order i, all with one new updated time.
Result<void> set_sort_order(Connection& conn, std::span<const std::string> ids);
// Puts the row at the position among its siblings and numbers them all from
// 0; a negative position or one past the end puts it last. Nothing is
// written when the row is not among the siblings.
Result<void> move_to_index(Connection& conn, std::string_view id, std::int32_t position, std::string_view space_id,
                           std::optional<std::string_view> parent_id);
// Whether the candidate is the start row or lies on its parent chain. A
// chain that loops, is deeper than kMaxTreeDepth or can't be read answers
// true, so a move that relies on the answer is refused.
bool is_ancestor_or_self(Connection& conn, std::string_view start_id, std::string_view candidate_id);
// The ancestors of every requested id (an empty list for top-level rows and
// unknown ids). Walks stop at loops in damaged data.
Result<PathsByBookmark> get_bookmark_paths(Connection& conn, std::span<const std::string> ids);

}  // namespace tessaravine::db

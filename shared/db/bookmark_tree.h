#pragma once

// The nested tree of a space's folders and bookmarks, shared by the desktop's
// tree command, the export and the HTTP tree route. Works on the caller's
// connection, which the caller holds locked for the whole build.
// Nothing here takes a lock.

#include <optional>
#include <string_view>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/bookmark.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// The items below `root_id` (the top level of the space when absent), each
// with its tags and, for folders, its whole subtree, every level in sort
// order. A root that is no folder of the space gives an empty list. Each
// folder is expanded once and no deeper than kMaxTreeDepth, so parent links
// that loop in damaged data can't make the build endless. The first failure
// ends the build.
Result<std::vector<BookmarkTreeNode>> build_bookmark_tree(Connection& conn, std::optional<std::string_view> root_id,
                                                          std::string_view space_id);

}  // namespace tessaravine::db

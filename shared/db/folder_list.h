#pragma once

// The folders of a space without their bookmarks, and its number of
// favourites: what the folder sidebar, the folder picker and the move dialog
// show. Works on the caller's
// connection, which the caller holds locked; nothing here takes a lock.

#include <string_view>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/bookmark.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// Every folder the space's tree holds, each with the number of bookmarks
// and of sub-folders directly inside it, in the tree's order: depth first,
// siblings by sort order. The same folders the nested tree reaches from the
// top level (no deeper than kMaxTreeDepth); read without reading a bookmark
// row, so the time follows the number of folders and favourites, not of
// bookmarks. `favorites` counts as the statistics do.
Result<FolderList> list_folders(Connection& conn, std::string_view space_id);

// Every folder of the space as one flat list: top level first, then grouped
// by parent id, by sort order and title within a group.
Result<std::vector<FolderInfo>> list_folder_infos(Connection& conn, std::string_view space_id);

}  // namespace tessaravine::db

#pragma once

// Spaces: separate collections of bookmarks, folders and tags. One seeded
// space is the default one; it can't be deleted.
// Each works on the caller's connection, which the caller holds for the
// whole call; nothing here takes a lock.

#include <string>
#include <string_view>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/requests.h"
#include "shared/models/space.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// Reads a row of `spaces` by column name; throws db::Error when a column is
// missing or holds another type.
Space space_from_row(const Row& row);

// NOT_FOUND "空间不存在" when no space has the id.
Result<Space> get_space(Connection& conn, std::string_view id);
// NOT_FOUND "默认空间不存在" when no space is the default one.
Result<Space> get_default_space(Connection& conn);
// Every space in display order: sort order, then creation time.
Result<std::vector<Space>> get_spaces(Connection& conn);
// The new space goes to the end of the list and is never the default one.
Result<Space> create_space(Connection& conn, const CreateSpaceRequest& request);
// Absent fields keep their values; the default flag is never touched.
Result<Space> update_space(Connection& conn, std::string_view id, const UpdateSpaceRequest& request);
// Deletes the space with its bookmarks, tags and links.
Result<void> delete_space(Connection& conn, std::string_view id);
// Gives the listed spaces the sort orders 0, 1, 2, ... in one transaction.
Result<void> reorder_spaces(Connection& conn, const std::vector<std::string>& ids);

}  // namespace tessaravine::db

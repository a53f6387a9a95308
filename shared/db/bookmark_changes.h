#pragma once

// Changing bookmarks and folders after they were made: updating fields and
// tags, deleting one or many, and moving one to another folder or another
// place among its siblings. Shared by the desktop commands and the HTTP
// routes. Each works on the caller's connection, which the caller holds
// locked for the whole call. Nothing here takes a lock.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shared/db/sqlite.h"
#include "shared/models/bookmark.h"
#include "shared/models/requests.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// Rewrites title, URL, description, favicon, screenshot and sort order (each
// from the request when present, else as stored) and stamps the update time;
// with `tags` present (even empty) the bookmark's links become exactly those
// tags of `space_id`. Parent, browser id, add date and the flags never
// change here. NOT_FOUND "Bookmark not found" when the row can't be read.
// A space that does not exist is refused before anything is written when
// tags are to be linked.
Result<Bookmark> update_bookmark(Connection& conn, std::string_view id, const UpdateBookmarkRequest& request,
                                 std::string_view space_id);

// Deletes the row with its whole subtree and their tag links (the tags stay).
// NOT_FOUND "Bookmark not found" when the row can't be read.
Result<void> delete_bookmark(Connection& conn, std::string_view id);

// Deletes the listed rows in one statement; the number of listed rows that
// went (descendants removed with them are not counted). An empty list runs
// nothing.
Result<std::int64_t> delete_bookmarks(Connection& conn, std::span<const std::string> ids);

// Moves the row. `new_parent_id` absent keeps the parent, "" is the top
// level, any other text a folder; the target must be a folder of the row's
// own space and, for a folder, not the row itself or one of its descendants.
// A changed parent: the row gets `new_sort_order` or the next free place,
// and the old and new siblings of `space_id` are numbered from 0. The same
// parent: `new_sort_order` is the row's new position among its siblings.
// Returns the row read back with its tags.
Result<Bookmark> move_bookmark(Connection& conn, std::string_view id, const MoveBookmarkRequest& request,
                               std::string_view space_id);

}  // namespace tessaravine::db

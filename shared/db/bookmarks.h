#pragma once

// Bookmarks and folders: reading rows, creation, the favourite flag and the
// bookmark lists of a space.
// Each works on the caller's connection, which the caller holds for the
// whole call; nothing here takes a lock.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/bookmark.h"
#include "shared/models/requests.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// Reads a whole row of `bookmarks` ("SELECT *", "SELECT b.*") by column name,
// with an empty tag list. Throws db::Error when a column other than
// screenshot and is_favorite is missing or holds another type.
Bookmark bookmark_from_row(const Row& row);

// Reads every row of the statement with bookmark_from_row. Columns are found
// once per statement rather than once per row.
std::vector<Bookmark> collect_bookmarks(Statement& stmt);
// The same, handing each few hundred rows to `batch` as soon as they are
// read (the span is valid during the call only), with room made for
// `expected` rows at once.
std::vector<Bookmark> collect_bookmarks(Statement& stmt, const std::function<void(std::span<const Bookmark>)>& batch,
                                        std::size_t expected = 0);

// Fills the tags of every bookmark of the list with one look-up.
Result<void> attach_tags(Connection& conn, std::vector<Bookmark>& bookmarks);

// Creates a bookmark or folder in the space. The row and its tag links are
// written in one transaction, or in a savepoint when the caller has one open.
Result<Bookmark> create_bookmark(Connection& conn, std::string_view space_id, const CreateBookmarkRequest& request);

// The write of create_bookmark, for callers that check the request with
// their own rules and texts first: the given sort order or the next one
// among the new siblings, the row, its tags and the row read back with its
// tags, all in one transaction (a savepoint of the caller's when one is
// open): an error means nothing was stored, so a retry makes no duplicate.
Result<Bookmark> insert_bookmark(Connection& conn, std::string_view space_id, const CreateBookmarkRequest& request);

// The space of the row, or none when it has none or can't be read.
std::optional<std::string> bookmark_space(Connection& conn, std::string_view id);

// Whether a row with the id exists (any space, folder or not).
Result<bool> bookmark_exists(Connection& conn, std::string_view id);
// Whether the row is a folder; NOT_FOUND "Bookmark not found" when it can't be read.
Result<bool> bookmark_is_folder(Connection& conn, std::string_view id);
// Checks that a parent for a new or moved row is a folder of the space:
// NOT_FOUND "Parent folder not found" when there is no such row,
// VALIDATION_ERROR "Parent must be a folder" when it is no folder or lies in
// another space.
Result<void> check_parent_folder(Connection& conn, std::string_view parent_id, std::string_view space_id);

// Flips the favourite flag; the bookmark after the change, with its tags.
Result<Bookmark> toggle_favorite(Connection& conn, std::string_view id);
// The space's favourite bookmarks (no folders), most recently updated first.
Result<std::vector<Bookmark>> get_favorite_bookmarks(Connection& conn, std::string_view space_id);
// At most 100 bookmarks of the space (no folders), newest first.
Result<std::vector<Bookmark>> get_recent_bookmarks(Connection& conn, std::string_view space_id);
// The bookmarks and folders of the space that carry the tag (name matched
// ignoring ASCII case), most recently updated first; NOT_FOUND "标签不存在".
Result<std::vector<Bookmark>> get_bookmarks_by_tag(Connection& conn, std::string_view tag_name,
                                                   std::string_view space_id);

}  // namespace tessaravine::db

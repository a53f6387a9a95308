#pragma once

// Reading bookmarks and folders: one by id, the lists of a space, the
// children of a folder, the look-ups by URL and by browser bookmark id, and
// the statistics of a space. Like every store operation each works on the
// caller's connection, which the caller holds locked for the whole call;
// nothing here takes a lock or writes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/db/tag_lookup.h"
#include "shared/models/bookmark.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// The row with the id (tags left empty); any failure of the look-up is
// NOT_FOUND "Bookmark not found".
Result<Bookmark> find_bookmark(Connection& conn, std::string_view id);

// find_bookmark with the tags in name order; a failing tag read is its error.
Result<Bookmark> get_bookmark(Connection& conn, std::string_view id);

// The row read back after a change, with its tags: any failure, a vanished
// row included, is DATABASE_ERROR with the database's text.
Result<Bookmark> read_back_bookmark(Connection& conn, std::string_view id);

// Every item of the space, newest created first; folders too unless
// `include_folders` is false.
Result<std::vector<Bookmark>> list_bookmarks(Connection& conn, std::string_view space_id, bool include_folders);
// The same rows with their tags left empty, for callers that read the tags
// by reference (tag_refs_of) rather than as a copy per row.
Result<std::vector<Bookmark>> list_bookmark_rows(Connection& conn, std::string_view space_id, bool include_folders);

// The tags of each bookmark of the list, by reference; see TagRefs.
Result<TagRefs> tag_refs_of(Connection& conn, std::span<const Bookmark> bookmarks);

// Called with the rows once read, before their tags are ready, to start on
// them meanwhile.
using RowsRead = std::function<void(std::span<const Bookmark>)>;

// Reads the rows of the statement `query` makes on `conn` (setting the
// number of rows it expects, when it knows) into `rows` (which the caller
// keeps, and which stay in place once read) and returns
// their tags by reference. With a helper (a second connection to the same
// file, kept for this) the tags are read on it, on a thread of its own,
// while the rows are read, both from one state of the file; otherwise, or
// when that can't be set up, one after the other on `conn`. `whole_space`
// says the rows are all items of one space, and the number `query` sets is
// then that space's count of items (see TagReadAhead).
Result<TagRefs> read_rows_with_tags(Connection& conn, Connection* helper, bool whole_space,
                                    const std::function<Statement(Connection&, std::size_t&)>& query,
                                    std::vector<Bookmark>& rows, const RowsRead& rows_read = {});

// list_bookmark_rows into `rows` with tag_refs_of, through read_rows_with_tags.
Result<TagRefs> list_bookmarks_with_tag_refs(Connection& conn, Connection* helper, std::string_view space_id,
                                             bool include_folders, std::vector<Bookmark>& rows,
                                             const RowsRead& rows_read = {});

// The items directly below the folder (the top level of the space when
// absent), in sort order. An empty parent id names no folder: no items.
Result<std::vector<Bookmark>> get_children(Connection& conn, std::string_view space_id,
                                           std::optional<std::string_view> parent_id);

// The first item of the space whose URL is exactly `url`, or none.
Result<std::optional<Bookmark>> find_bookmark_by_url(Connection& conn, std::string_view url, std::string_view space_id);

// Whether an item of the space has exactly the URL `url`.
Result<bool> url_exists(Connection& conn, std::string_view url, std::string_view space_id);

// The first item of any space with the browser's bookmark id, or none.
Result<std::optional<Bookmark>> find_bookmark_by_chrome_id(Connection& conn, std::string_view chrome_id);

// The five counts of the space; the first failing count is the error.
Result<BookmarkStats> get_bookmark_stats(Connection& conn, std::string_view space_id);

}  // namespace tessaravine::db

#pragma once

// The text search over one space's bookmarks, shared by the HTTP search route
// and the desktop's search command. Like every store operation it works on
// the caller's connection, which the caller holds for the whole call.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/db/tag_lookup.h"
#include "shared/models/bookmark.h"
#include "shared/util/result.h"

namespace tessaravine::db {

struct SearchParams {
  std::string space_id;
  // Matched as LIKE '%query%' against title, URL, description and tag names:
  // not escaped, so "%" and "_" act as wildcards; ASCII letters ignore case.
  std::string query;
  bool include_folders = false;
  // A negative limit means no limit (the database's LIMIT rule).
  std::int64_t limit = 50;
  std::int64_t offset = 0;
};

// The matching rows with their tags left empty, and the tags of each row by
// reference: for callers that write the rows out without a copy of every
// tag.
// The tags of each bookmark of the list, by reference; see TagRefs.
Result<TagRefs> tag_refs_of(Connection& conn, std::span<const Bookmark> bookmarks);

// The matching rows alone, their tags left empty: for callers that look the
// tags up themselves (get_tag_refs), on the same connection while it is held.
Result<std::vector<Bookmark>> search_bookmark_rows(Connection& conn, const SearchParams& params);

struct SearchHits {
  std::vector<Bookmark> rows;
  TagRefs tags;  // position i holds the tags of rows[i]
};
Result<SearchHits> search_bookmark_hits(Connection& conn, const SearchParams& params);

// The matching rows, each once, newest first (ties by latest insert), with
// their tags in name order.
Result<std::vector<Bookmark>> search_bookmarks(Connection& conn, const SearchParams& params);

}  // namespace tessaravine::db

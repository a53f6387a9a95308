#pragma once

// The text search over one space's bookmarks, shared by the HTTP search route
// and the desktop's search command: both read through search_with_tag_refs
// (the route writes its reply from the tag references, the command copies
// them into each bookmark). Like every store operation it works on the
// caller's connection, which the caller holds for the whole call. Nothing
// here takes a lock.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/db/bookmark_reads.h"
#include "shared/db/sqlite.h"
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

// The matching rows alone, their tags left empty: for callers that read the
// tags by reference (tag_refs_of), on the same connection while it is held.
Result<std::vector<Bookmark>> search_bookmark_rows(Connection& conn, const SearchParams& params);

// More connections to the same file, kept for reading beside the caller's:
// the ones open already, or a way to open them at their first use (a search
// that needs none, such as one of a few hits, opens none).
class HelperConnections {
 public:
  using Open = std::function<std::span<Connection* const>(std::size_t wanted)>;

  HelperConnections() = default;
  HelperConnections(std::span<Connection* const> open) : open_(open) {}     // NOLINT: a plain list converts
  HelperConnections(const std::vector<Connection*>& open) : open_(open) {}  // NOLINT
  explicit HelperConnections(Open at_first_use) : at_first_use_(std::move(at_first_use)) {}

  // Up to `wanted` of them.
  std::span<Connection* const> first(std::size_t wanted) const {
    if (at_first_use_) return at_first_use_(wanted);
    return open_.first(std::min(wanted, open_.size()));
  }

 private:
  std::span<Connection* const> open_;
  Open at_first_use_;
};

// search_bookmark_rows into `rows` with tag_refs_of. With helpers, the tags
// of a result of more than a few rows are read on the first while the rows
// are read (see read_rows_with_tags); a long result (every row of a common
// word, or a page of thousands) is read in parts, on `conn` and every
// helper at once.
Result<TagRefs> search_with_tag_refs(Connection& conn, const HelperConnections& helpers, const SearchParams& params,
                                     std::vector<Bookmark>& rows, const RowsRead& rows_read = {});

// The matching rows, each once, newest first (ties by latest insert), with
// their tags in name order.
Result<std::vector<Bookmark>> search_bookmarks(Connection& conn, const SearchParams& params);

// Takes up to `most` of the rows written since into the text index, in one
// write transaction; whether more are left. The search is right either way
// (it reads the rows not taken in yet as well); this keeps it fast after
// other writers' rows (see SearchIndexUpkeep).
Result<bool> index_pending_rows(Connection& conn, std::int64_t most);

// Takes every row written since into the text index inside the caller's
// transaction: for a writer of many rows (an import), before its COMMIT, so
// that the first search after it reads the index alone. Throws db::Error.
void index_written_rows(Connection& conn);

// The search index's own tables (bookmark_search...): derived data that the
// idle app rewrites with no change to the collection.
bool is_search_index_table(std::string_view name);

}  // namespace tessaravine::db

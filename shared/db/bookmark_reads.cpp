/*
 * Reads bookmarks and, with separate queries, their tags. The tags come back in one of two shapes:
 * put into each bookmark, or returned as TagRefs beside rows that the caller's vector receives.
 * Normally the rows are collected first and their ids then drive the tag query; with a helper
 * connection, the tag reading begins while rows are still arriving. Nothing here writes.
 */
#include "shared/db/bookmark_reads.h"

#include <fmt/format.h>

#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"
#include "shared/db/tags.h"

namespace tessaravine::db {

namespace {

// The rows of a bookmark statement with their tags, in statement order.
Result<std::vector<Bookmark>> list_with_tags(Connection& conn, Statement stmt) {
  // The statement runs to its end first, so attach_tags gets the whole list in one call.
  auto bookmarks = guard([&]() -> Result<std::vector<Bookmark>> { return collect_bookmarks(stmt); });
  if (!bookmarks.ok() || bookmarks->empty()) return bookmarks;
  if (auto tagged = attach_tags(conn, *bookmarks); !tagged.ok()) return tagged.error();
  return bookmarks;
}

// Uses the first row and ignores further ones. No row is a success holding none, not an error.
Result<std::optional<Bookmark>> first_with_tags(Connection& conn, Statement stmt) {
  auto found = guard([&]() -> Result<std::optional<Bookmark>> { return stmt.optional(bookmark_from_row); });
  // Ends the statement before the tags are read, so it holds no read open meanwhile.
  stmt.reset();
  if (!found.ok() || !*found) return found;
  auto tags = get_tags_for_bookmark(conn, (*found)->id);
  if (!tags.ok()) return tags.error();
  (*found)->tags = std::move(*tags);
  return found;
}

}  // namespace

// Reads the row alone, without its tags.
Result<Bookmark> find_bookmark(Connection& conn, std::string_view id) {
  try {
    return conn.query("SELECT * FROM bookmarks WHERE id = ?1", id).one(bookmark_from_row);
  } catch (const Error&) {
    // A missing row and a failed read get the same answer here.
    return AppError::not_found("Bookmark not found");
  }
}

// Tags that can't be read fail the whole call, so a bookmark never comes back looking untagged
// because of an error.
Result<Bookmark> get_bookmark(Connection& conn, std::string_view id) {
  auto bookmark = find_bookmark(conn, id);
  if (!bookmark.ok()) return bookmark;
  auto tags = get_tags_for_bookmark(conn, id);
  if (!tags.ok()) return tags.error();
  bookmark->tags = std::move(*tags);
  return bookmark;
}

// Differs from get_bookmark in how a failed row read is reported: it goes through guard instead of
// becoming "not found", since the callers that change a row have already found it.
Result<Bookmark> read_back_bookmark(Connection& conn, std::string_view id) {
  auto bookmark = guard([&]() -> Result<Bookmark> {
    return conn.query("SELECT * FROM bookmarks WHERE id = ?1", id).one(bookmark_from_row);
  });
  if (!bookmark.ok()) return bookmark;
  auto tags = get_tags_for_bookmark(conn, id);
  if (!tags.ok()) return tags.error();
  bookmark->tags = std::move(*tags);
  return bookmark;
}

namespace {

// The rows of a space, newest first. When most rows of the table are the
// space's, walking the creation-time index newest first, passing over the
// few other rows, reads them in order at the cost of a plain pass over the
// table; otherwise they are found by the space's index and sorted, which
// costs about as much again for a large space but little for a small one.
// `expected` gets the number of the space's rows when it was counted.
Statement space_rows(Connection& conn, std::string_view space_id, bool include_folders,
                     std::size_t* expected = nullptr) {
  constexpr std::int64_t kFewRows = 2000;  // sorted in no time either way
  // A cheap estimate of the table's size, which deleted rows can leave too high. MAX over an empty
  // table is NULL, hence the optional.
  auto rows = conn.query_scalar<std::optional<std::int64_t>>("SELECT MAX(rowid) FROM bookmarks").value_or(0);
  std::int64_t of_space = 0;
  if (rows >= kFewRows) {
    of_space = conn.query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks WHERE space_id = ?1", space_id);
    // Folders are counted even when the listing leaves them out, so this can exceed the rows
    // returned. Below kFewRows it isn't set at all.
    if (expected) *expected = static_cast<std::size_t>(of_space);
  }
  // "+" keeps the engine off the space's index.
  const bool along_creation_index = of_space * 2 >= rows && rows >= kFewRows;
  // With 10000 rows, a space of 5000 walks the creation index, while one of 4999 is looked up and
  // sorted. The second test above matters for an empty table, where 0 >= 0 holds. The rowid
  // settles equal creation times.
  return conn.query(fmt::format("SELECT * FROM bookmarks WHERE {}{}space_id = ?1 ORDER BY created_at DESC, rowid DESC",
                                include_folders ? "" : "is_folder = 0 AND ", along_creation_index ? "+" : ""),
                    space_id);
}

// The views point into the bookmarks' own strings, so they hold only while the bookmarks stay
// where they are and keep their ids.
std::vector<std::string_view> ids_of(std::span<const Bookmark> bookmarks) {
  std::vector<std::string_view> ids;
  ids.reserve(bookmarks.size());
  for (const auto& b : bookmarks) ids.push_back(b.id);
  return ids;
}

}  // namespace

Result<std::vector<Bookmark>> list_bookmark_rows(Connection& conn, std::string_view space_id, bool include_folders) {
  return guard([&]() -> Result<std::vector<Bookmark>> {
    std::size_t expected = 0;
    Statement stmt = space_rows(conn, space_id, include_folders, &expected);
    // No callback for batches; an `expected` of 0 means the rows were not counted.
    return collect_bookmarks(stmt, {}, expected);
  });
}

Result<TagRefs> read_rows_with_tags(Connection& conn, Connection* helper, bool whole_space,
                                    const std::function<Statement(Connection&, std::size_t&)>& query,
                                    std::vector<Bookmark>& rows, const RowsRead& rows_read) {
  return guard([&]() -> Result<TagRefs> {
    // Declared before `ahead`, so it is destroyed after it: the shared read outlasts the helper's
    // work. If it can't begin, or there is no helper, everything runs on `conn` below.
    SharedRead shared;
    if (helper && shared.begin(conn, *helper)) {
      // Outside the block, because it must outlive the statement, yet filled inside it, because it
      // needs the count.
      std::optional<TagReadAhead> ahead;
      {
        std::size_t expected = 0;
        Statement stmt = query(conn, expected);
        // The space's count, where the query made it, also tells the helper
        // how best to read the tags.
        std::optional<std::size_t> space_items;
        // A count of 0 is passed on as unknown, not as an empty space.
        if (whole_space && expected > 0) space_items = expected;
        ahead.emplace(*helper, space_items);
        // The ids of each batch go to the helper while this connection goes on to later rows.
        rows = collect_bookmarks(
            stmt, [&](std::span<const Bookmark> batch) { ahead->add(ids_of(batch)); }, expected);
      }
      // The rows are complete and their statement is closed, but the tags may still be on their
      // way: the caller can already start on the rows.
      if (rows_read) rows_read(rows);
      return ahead->finish(ids_of(rows));
    }
    {
      std::size_t expected = 0;
      Statement stmt = query(conn, expected);
      // Replaces what `rows` held; nothing is appended.
      rows = collect_bookmarks(stmt, {}, expected);
    }
    if (rows_read) rows_read(rows);
    return get_tag_refs(conn, ids_of(rows));
  });
}

Result<TagRefs> list_bookmarks_with_tag_refs(Connection& conn, Connection* helper, std::string_view space_id,
                                             bool include_folders, std::vector<Bookmark>& rows,
                                             const RowsRead& rows_read) {
  // True, because the count from space_rows covers the whole space.
  return read_rows_with_tags(
      conn, helper, true,
      [&](Connection& c, std::size_t& expected) { return space_rows(c, space_id, include_folders, &expected); }, rows,
      rows_read);
}

Result<std::vector<Bookmark>> list_bookmarks(Connection& conn, std::string_view space_id, bool include_folders) {
  auto bookmarks = list_bookmark_rows(conn, space_id, include_folders);
  if (!bookmarks.ok() || bookmarks->empty()) return bookmarks;
  if (auto tagged = attach_tags(conn, *bookmarks); !tagged.ok()) return tagged.error();
  return bookmarks;
}

Result<TagRefs> tag_refs_of(Connection& conn, std::span<const Bookmark> bookmarks) {
  return get_tag_refs(conn, ids_of(bookmarks));
}

Result<std::vector<Bookmark>> get_children(Connection& conn, std::string_view space_id,
                                           std::optional<std::string_view> parent_id) {
  // This guard also covers preparing the statement, which happens before list_with_tags is
  // entered.
  return guard([&]() -> Result<std::vector<Bookmark>> {
    if (parent_id) {
      return list_with_tags(
          conn, conn.query(
                    "SELECT * FROM bookmarks WHERE parent_id = ?1 AND space_id = ?2 ORDER BY sort_order ASC, rowid ASC",
                    *parent_id, space_id));
    }
    // A separate statement, because in SQL `parent_id = NULL` matches no row.
    return list_with_tags(
        conn,
        conn.query(
            "SELECT * FROM bookmarks WHERE parent_id IS NULL AND space_id = ?1 ORDER BY sort_order ASC, rowid ASC",
            space_id));
  });
}

Result<std::optional<Bookmark>> find_bookmark_by_url(Connection& conn, std::string_view url,
                                                     std::string_view space_id) {
  return guard([&] {
    // Without an ORDER BY, which of several rows with the same URL comes back is not fixed.
    return first_with_tags(conn, conn.query("SELECT * FROM bookmarks WHERE url = ?1 AND space_id = ?2", url, space_id));
  });
}

// For callers that need only yes or no: no row is built and no tags are read.
Result<bool> url_exists(Connection& conn, std::string_view url, std::string_view space_id) {
  return guard([&]() -> Result<bool> {
    return conn.query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks WHERE url = ?1 AND space_id = ?2", url,
                                           space_id) > 0;
  });
}

// Looks through all spaces, unlike the search by URL.
Result<std::optional<Bookmark>> find_bookmark_by_chrome_id(Connection& conn, std::string_view chrome_id) {
  return guard(
      [&] { return first_with_tags(conn, conn.query("SELECT * FROM bookmarks WHERE chrome_id = ?1", chrome_id)); });
}

Result<BookmarkStats> get_bookmark_stats(Connection& conn, std::string_view space_id) {
  return guard([&]() -> Result<BookmarkStats> {
    // Binds the space as ?1, so each statement below must use that parameter.
    auto count = [&](std::string_view sql) { return conn.query_scalar<std::int32_t>(sql, space_id); };
    BookmarkStats stats;
    stats.total_bookmarks = count("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 0 AND space_id = ?1");
    stats.total_folders = count("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 1 AND space_id = ?1");
    // An empty description counts as none.
    stats.with_description = count(
        "SELECT COUNT(*) FROM bookmarks WHERE is_folder = 0 AND space_id = ?1 AND description IS NOT NULL AND "
        "description != ''");
    // The join gives a bookmark with three tags three rows; DISTINCT counts it once.
    stats.with_tags = count(
        "SELECT COUNT(DISTINCT b.id) FROM bookmarks b INNER JOIN bookmark_tags bt ON b.id = bt.bookmark_id "
        "WHERE b.is_folder = 0 AND b.space_id = ?1");
    stats.favorites = count("SELECT COUNT(*) FROM bookmarks WHERE is_favorite = 1 AND is_folder = 0 AND space_id = ?1");
    return stats;
  });
}

}  // namespace tessaravine::db

#include "shared/db/search.h"

#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"

namespace tessaravine::db {

namespace {

// The rows a join of every bookmark with every tag link and tag, made
// distinct, would give, without building that join: the ids of the
// bookmarks linked to a tag whose name matches are gathered once into a set
// the engine keeps in memory, and a row whose own columns don't match is
// looked up in it. A link to a tag that does not exist matches nothing, as
// in the join. Every statement reads the file afresh, so another process's
// writes are seen. The space is not looked up by its index ("+"): walking
// the creation-time index newest first needs no sort of the hits, which for
// a broad word or an empty query costs far more than reading other spaces'
// rows.
constexpr const char* kSearchSql =
    "SELECT b.* FROM bookmarks b\n"
    "         WHERE +b.space_id = ?1 AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2\n"
    "           OR b.id IN (SELECT bt.bookmark_id FROM bookmark_tags bt\n"
    "             WHERE bt.tag_id IN (SELECT t.id FROM tags t WHERE t.name LIKE ?2)))\n"
    "         ORDER BY b.created_at DESC, b.rowid DESC\n"
    "         LIMIT ?3 OFFSET ?4";

constexpr const char* kSearchBookmarksOnlySql =
    "SELECT b.* FROM bookmarks b\n"
    "         WHERE +b.space_id = ?1 AND b.is_folder = 0 AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2\n"
    "           OR b.id IN (SELECT bt.bookmark_id FROM bookmark_tags bt\n"
    "             WHERE bt.tag_id IN (SELECT t.id FROM tags t WHERE t.name LIKE ?2)))\n"
    "         ORDER BY b.created_at DESC, b.rowid DESC\n"
    "         LIMIT ?3 OFFSET ?4";

Statement search_rows(Connection& conn, const SearchParams& params) {
  const std::string pattern = "%" + params.query + "%";
  return conn.query(params.include_folders ? kSearchSql : kSearchBookmarksOnlySql, params.space_id, pattern,
                    params.limit, params.offset);
}

}  // namespace

Result<std::vector<Bookmark>> search_bookmark_rows(Connection& conn, const SearchParams& params) {
  return guard([&]() -> Result<std::vector<Bookmark>> {
    auto stmt = search_rows(conn, params);
    return collect_bookmarks(stmt);
  });
}

Result<TagRefs> search_with_tag_refs(Connection& conn, Connection* helper, const SearchParams& params,
                                     std::vector<Bookmark>& rows, const RowsRead& rows_read) {
  return read_rows_with_tags(
      conn, helper, false, [&](Connection& c, std::size_t&) { return search_rows(c, params); }, rows, rows_read);
}

Result<std::vector<Bookmark>> search_bookmarks(Connection& conn, const SearchParams& params) {
  auto found = search_bookmark_rows(conn, params);
  if (!found.ok() || found->empty()) return found;
  if (auto tagged = attach_tags(conn, *found); !tagged.ok()) return tagged.error();
  return found;
}

}  // namespace tessaravine::db

#include "shared/db/search.h"

#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"

namespace tessaravine::db {

namespace {

// The rows a join of every bookmark with every tag link and tag, made
// distinct, would give, without building that join: the tag names are
// matched once into a set of tag ids, and a row whose own columns don't
// match probes its links (keyed by bookmark id) for one in that set. A link
// to a tag that does not exist matches nothing, as in the join. Every
// statement reads the file afresh, so another process's writes are seen.
// The space is not looked up by its index ("+"): walking the creation-time
// index newest first needs no sort of the hits, which for a broad word or an
// empty query costs far more than reading other spaces' rows.
constexpr const char* kSearchSql =
    "SELECT b.* FROM bookmarks b\n"
    "         WHERE +b.space_id = ?1 AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2\n"
    "           OR EXISTS (SELECT 1 FROM bookmark_tags bt WHERE bt.bookmark_id = b.id\n"
    "             AND bt.tag_id IN (SELECT t.id FROM tags t WHERE t.name LIKE ?2)))\n"
    "         ORDER BY b.created_at DESC, b.rowid DESC\n"
    "         LIMIT ?3 OFFSET ?4";

constexpr const char* kSearchBookmarksOnlySql =
    "SELECT b.* FROM bookmarks b\n"
    "         WHERE +b.space_id = ?1 AND b.is_folder = 0 AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2\n"
    "           OR EXISTS (SELECT 1 FROM bookmark_tags bt WHERE bt.bookmark_id = b.id\n"
    "             AND bt.tag_id IN (SELECT t.id FROM tags t WHERE t.name LIKE ?2)))\n"
    "         ORDER BY b.created_at DESC, b.rowid DESC\n"
    "         LIMIT ?3 OFFSET ?4";

}  // namespace

Result<std::vector<Bookmark>> search_bookmarks(Connection& conn, const SearchParams& params) {
  auto found = guard([&]() -> Result<std::vector<Bookmark>> {
    const std::string pattern = "%" + params.query + "%";
    auto stmt = conn.query(params.include_folders ? kSearchSql : kSearchBookmarksOnlySql, params.space_id, pattern,
                           params.limit, params.offset);
    return collect_bookmarks(stmt);
  });
  if (!found.ok() || found->empty()) return found;
  if (auto tagged = attach_tags(conn, *found); !tagged.ok()) return tagged.error();
  return found;
}

}  // namespace tessaravine::db

#include "shared/db/search.h"

#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"

namespace tessaravine::db {

namespace {

constexpr const char* kSearchSql =
    "SELECT DISTINCT b.* FROM bookmarks b\n"
    "         LEFT JOIN bookmark_tags bt ON b.id = bt.bookmark_id\n"
    "         LEFT JOIN tags t ON bt.tag_id = t.id\n"
    "         WHERE b.space_id = ?1 AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2 OR t.name LIKE ?2)\n"
    "         ORDER BY b.created_at DESC, b.rowid DESC\n"
    "         LIMIT ?3 OFFSET ?4";

constexpr const char* kSearchBookmarksOnlySql =
    "SELECT DISTINCT b.* FROM bookmarks b\n"
    "         LEFT JOIN bookmark_tags bt ON b.id = bt.bookmark_id\n"
    "         LEFT JOIN tags t ON bt.tag_id = t.id\n"
    "         WHERE b.space_id = ?1 AND b.is_folder = 0 AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2 "
    "OR t.name LIKE ?2)\n"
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

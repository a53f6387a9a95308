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

}  // namespace

Result<TagRefs> tag_refs_of(Connection& conn, std::span<const Bookmark> bookmarks) {
  std::vector<std::string_view> ids;
  ids.reserve(bookmarks.size());
  for (const auto& b : bookmarks) ids.push_back(b.id);
  return get_tag_refs(conn, ids);
}

Result<std::vector<Bookmark>> search_bookmark_rows(Connection& conn, const SearchParams& params) {
  return guard([&]() -> Result<std::vector<Bookmark>> {
    const std::string pattern = "%" + params.query + "%";
    auto stmt = conn.query(params.include_folders ? kSearchSql : kSearchBookmarksOnlySql, params.space_id, pattern,
                           params.limit, params.offset);
    return collect_bookmarks(stmt);
  });
}

Result<SearchHits> search_bookmark_hits(Connection& conn, const SearchParams& params) {
  auto found = search_bookmark_rows(conn, params);
  if (!found.ok()) return found.error();
  auto tags = tag_refs_of(conn, *found);
  if (!tags.ok()) return tags.error();
  return SearchHits{std::move(*found), std::move(*tags)};
}

Result<std::vector<Bookmark>> search_bookmarks(Connection& conn, const SearchParams& params) {
  auto hits = search_bookmark_hits(conn, params);
  if (!hits.ok()) return hits.error();
  for (std::size_t i = 0; i < hits->rows.size(); ++i) hits->rows[i].tags = hits->tags.copy_of(i);
  return std::move(hits->rows);
}

}  // namespace tessaravine::db

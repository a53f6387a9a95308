#include "shared/db/search.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include <fmt/format.h>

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
// rows. {folders} is empty or the folder check.
constexpr const char* kMatchSql =
    "+b.space_id = ?1{} AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2\n"
    "           OR b.id IN (SELECT bt.bookmark_id FROM bookmark_tags bt\n"
    "             WHERE bt.tag_id IN (SELECT t.id FROM tags t WHERE t.name LIKE ?2)))\n"
    "         ORDER BY b.created_at DESC, b.rowid DESC\n"
    "         LIMIT ?3 OFFSET ?4";

// The same rows, the same check on each, found through the text index: the
// rows the index names for the query's trigrams (?5), and those linked to a
// matching tag. Only these are read, and then sorted.
constexpr const char* kIndexedSql =
    "WITH candidates(r) AS MATERIALIZED (\n"
    "  SELECT rowid FROM bookmark_search WHERE bookmark_search MATCH ?5\n"
    "  UNION SELECT c.rowid FROM tags t CROSS JOIN bookmark_tags bt ON bt.tag_id = t.id\n"
    "    CROSS JOIN bookmarks c ON c.id = bt.bookmark_id WHERE t.name LIKE ?2)\n"
    "SELECT b.* FROM candidates CROSS JOIN bookmarks b ON b.rowid = candidates.r\n"
    "         WHERE ";

std::string scan_sql(bool include_folders) {
  return "SELECT b.* FROM bookmarks b\n         WHERE " +
         fmt::format(fmt::runtime(kMatchSql), include_folders ? "" : " AND b.is_folder = 0");
}

std::string indexed_sql(bool include_folders) {
  return kIndexedSql + fmt::format(fmt::runtime(kMatchSql), include_folders ? "" : " AND b.is_folder = 0");
}

// The code points of valid UTF-8 text, each as its bytes; none for text the
// engine might read differently (bad sequences, overlong forms, surrogates).
std::optional<std::vector<std::string_view>> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                       : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                        : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

// The index query naming every row where `query`, matched as LIKE
// '%query%', can match: each run of three characters between the wildcards
// must be there in some case. None when the query has no such run, or
// holds what LIKE reads in its own way (a NUL ends its text; a pattern
// past the engine's length limit is an error): the plain scan gives those.
std::optional<std::string> index_query(const std::string& query, int pattern_limit) {
  if (query.find('\0') != std::string::npos || static_cast<std::int64_t>(query.size()) + 2 > pattern_limit)
    return std::nullopt;
  auto chars = characters(query);
  if (!chars) return std::nullopt;
  std::vector<std::string> trigrams;
  std::size_t run = 0;  // characters since the last wildcard
  for (std::size_t i = 0; i < chars->size(); ++i) {
    const std::string_view c = (*chars)[i];
    if (c == "%" || c == "_") {
      run = 0;
      continue;
    }
    if (++run < 3) continue;
    std::string trigram;
    for (std::size_t k = i - 2; k <= i; ++k) trigram += (*chars)[k];
    if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end()) trigrams.push_back(std::move(trigram));
  }
  if (trigrams.empty()) return std::nullopt;
  // A few spread over the query narrow the rows as well as all of them.
  constexpr std::size_t kMost = 12;
  std::string out;
  for (std::size_t i = 0; i < std::min(trigrams.size(), kMost); ++i) {
    const std::string& trigram = trigrams[i * trigrams.size() / std::min(trigrams.size(), kMost)];
    if (!out.empty()) out += " AND ";
    out += '"';
    for (char c : trigram) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out;
}

// Whether reading the rows the index names beats the scan. The scan walks
// the rows newest first and stops at the page's last hit, so for a short
// page of a common word it reads few rows; the index reads all candidates
// and sorts them. With `hits` of `rows` matching, the scan reads about
// needed * rows / hits, so the index pays while hits < sqrt(needed * rows).
bool index_pays(Connection& conn, const std::string& match, const std::string& pattern, const SearchParams& params) {
  if (params.limit < 0) return true;
  const double needed = static_cast<double>(params.limit) + static_cast<double>(std::max<std::int64_t>(params.offset, 0));
  const double rows = static_cast<double>(
      conn.query_scalar<std::optional<std::int64_t>>("SELECT MAX(rowid) FROM bookmarks").value_or(0));
  const auto enough = static_cast<std::int64_t>(std::min(needed + std::sqrt(needed * rows), 1e12)) + 1;
  auto candidates = conn.query_scalar<std::int64_t>(
      "SELECT count(*) FROM (SELECT 1 FROM bookmark_search WHERE bookmark_search MATCH ?1 LIMIT ?2)", match, enough);
  if (candidates >= enough) return false;
  candidates += conn.query_scalar<std::int64_t>(
      "SELECT count(*) FROM (SELECT 1 FROM tags t CROSS JOIN bookmark_tags bt ON bt.tag_id = t.id "
      "WHERE t.name LIKE ?1 LIMIT ?2)",
      pattern, enough);
  return candidates < enough;
}

Statement search_rows(Connection& conn, const SearchParams& params) {
  const std::string pattern = "%" + params.query + "%";
  const auto match = index_query(params.query, sqlite3_limit(conn.raw(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
  if (match && index_pays(conn, *match, pattern, params)) {
    static const std::string with_folders = indexed_sql(true), without_folders = indexed_sql(false);
    return conn.query(params.include_folders ? with_folders : without_folders, params.space_id, pattern,
                      params.limit, params.offset, *match);
  }
  static const std::string with_folders = scan_sql(true), without_folders = scan_sql(false);
  return conn.query(params.include_folders ? with_folders : without_folders, params.space_id, pattern, params.limit,
                    params.offset);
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

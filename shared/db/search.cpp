#include "shared/db/search.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "shared/db/bookmarks.h"
#include "shared/db/guard.h"
#include "shared/db/tag_lookup.h"
#include "shared/util/background.h"
#include "shared/util/text.h"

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
// rows. The first {} is empty or a range of creation times (Range), the
// second empty or the folder check.
constexpr const char* kMatchSql =
    "{}+b.space_id = ?1{} AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2\n"
    "           OR b.id IN (SELECT bt.bookmark_id FROM bookmark_tags bt\n"
    "             WHERE bt.tag_id IN (SELECT t.id FROM tags t WHERE t.name LIKE ?2)))\n"
    "         ORDER BY b.created_at DESC, b.rowid DESC\n"
    "         LIMIT ?3 OFFSET ?4";

// The rows the text index names for the query's trigrams (?5), the rows
// changed and added since it took them in, and those linked to a matching
// tag: every row that may match, each once.
constexpr const char* kCandidatesSql =
    "WITH candidates(r) AS MATERIALIZED (\n"
    "  SELECT rowid FROM bookmark_search WHERE bookmark_search MATCH ?5\n"
    "  UNION SELECT rowid FROM bookmark_search_pending\n"
    "  UNION SELECT rowid FROM bookmarks WHERE rowid > (SELECT indexed_through FROM bookmark_search_state)\n"
    "  UNION SELECT c.rowid FROM tags t CROSS JOIN bookmark_tags bt ON bt.tag_id = t.id\n"
    "    CROSS JOIN bookmarks c ON c.id = bt.bookmark_id WHERE t.name LIKE ?2)\n";

enum class Plan {
  // Every row of the table, newest first, until the page is full.
  kScan,
  // The same, over the newest rows only (from the creation time ?5 on):
  // the answer when those already fill the page.
  kScanNewest,
  // The candidates alone are read, then sorted.
  kCandidatesSorted,
  // The creation-time index newest first, a row read only when it is a
  // candidate: no sort, and the rows come out as they are found.
  kCandidatesInOrder,
};

// The creation times a search read in parts gives one part: from ?6 on,
// before ?7, or both (see search_in_parts).
enum class Range { all, from, before, between };
constexpr int kRanges = 4;

constexpr const char* range_sql(Range range) {
  switch (range) {
    case Range::all:
      return "";
    case Range::from:
      return "b.created_at >= ?6 AND ";
    case Range::before:
      return "b.created_at < ?7 AND ";
    case Range::between:
      return "b.created_at >= ?6 AND b.created_at < ?7 AND ";
  }
  return "";
}

// The same check on each row, whichever way they are found.
std::string plan_sql(Plan plan, bool include_folders, Range range = Range::all) {
  const std::string match =
      fmt::format(fmt::runtime(kMatchSql), range_sql(range), include_folders ? "" : " AND b.is_folder = 0");
  switch (plan) {
    case Plan::kScan:
      return "SELECT b.* FROM bookmarks b\n         WHERE " + match;
    case Plan::kScanNewest:
      return "SELECT b.* FROM bookmarks b\n         WHERE b.created_at >= ?5 AND " + match;
    case Plan::kCandidatesSorted:
      return std::string(kCandidatesSql) +
             "SELECT b.* FROM candidates CROSS JOIN bookmarks b ON b.rowid = candidates.r\n         WHERE " + match;
    case Plan::kCandidatesInOrder:
      return std::string(kCandidatesSql) +
             "SELECT b.* FROM bookmarks b INDEXED BY idx_bookmarks_created_at\n"
             "         WHERE b.rowid IN candidates AND " +
             match;
  }
  return {};
}

// The characters of valid UTF-8 text, each as its bytes; none for text the
// engine might read differently (bad sequences, overlong forms, surrogates).
std::optional<std::vector<std::string_view>> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) return std::nullopt;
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

// How to find the rows. The scan walks the rows newest first and stops at
// the page's last hit, so for a short page of a common word it reads few
// rows: with `hits` of `rows` matching it reads about needed * rows / hits,
// while the index costs about the hits, each read and sorted (some four
// times a scanned row), so the index pays while hits < sqrt(needed * rows / 4);
// counting the candidates that far is what the choice costs. Of the index's two ways, sorting costs more
// per hit than passing an entry of the creation-time index costs per row:
// past a tenth of the rows, walking that index is cheaper.
Plan choose_plan(Connection& conn, const std::string& match, const std::string& pattern, const SearchParams& params,
                 std::int64_t& candidates_counted) {
  const double rows = static_cast<double>(
      conn.query_scalar<std::optional<std::int64_t>>("SELECT MAX(rowid) FROM bookmarks").value_or(0));
  const auto many = static_cast<std::int64_t>(rows / 10);
  std::int64_t enough = many + 1;
  if (params.limit >= 0) {
    const double needed =
        static_cast<double>(params.limit) + static_cast<double>(std::max<std::int64_t>(params.offset, 0));
    enough = static_cast<std::int64_t>(std::min(needed + std::sqrt(needed * rows / 4), 1e12)) + 1;
  }
  // Counted only as far as a choice needs.
  const std::int64_t limit = std::max(enough, many + 1);
  auto candidates = conn.query_scalar<std::int64_t>(
      "SELECT count(*) FROM (SELECT 1 FROM bookmark_search WHERE bookmark_search MATCH ?1 LIMIT ?2)", match, limit);
  if (candidates < limit)
    candidates +=
        conn.query_scalar<std::int64_t>("SELECT count(*) FROM (SELECT 1 FROM bookmark_search_pending LIMIT ?1)", limit);
  if (candidates < limit)
    candidates += conn.query_scalar<std::int64_t>(
        "SELECT count(*) FROM (SELECT 1 FROM bookmarks "
        "WHERE rowid > (SELECT indexed_through FROM bookmark_search_state) LIMIT ?1)",
        limit);
  if (candidates < limit)
    candidates += conn.query_scalar<std::int64_t>(
        "SELECT count(*) FROM (SELECT 1 FROM tags t CROSS JOIN bookmark_tags bt ON bt.tag_id = t.id "
        "WHERE t.name LIKE ?1 LIMIT ?2)",
        pattern, limit);
  candidates_counted = candidates;
  if (params.limit >= 0 && candidates >= enough) return Plan::kScan;
  return candidates > many ? Plan::kCandidatesInOrder : Plan::kCandidatesSorted;
}

const std::string& sql_of(Plan plan, bool include_folders, Range range = Range::all) {
  static const auto sql = [] {
    std::vector<std::string> all;
    for (int p = 0; p < 4; ++p)
      for (int f = 0; f < 2; ++f)
        for (int r = 0; r < kRanges; ++r) all.push_back(plan_sql(static_cast<Plan>(p), f == 1, static_cast<Range>(r)));
    return all;
  }();
  return sql[(static_cast<std::size_t>(plan) * 2 + (include_folders ? 1 : 0)) * kRanges +
             static_cast<std::size_t>(range)];
}

// A page that the newest rows fill is the same page whatever comes after
// them: a common word's first page is found by scanning a few thousand rows,
// without asking the index anything. The creation time of the row that many
// places down from the newest bounds the scan; none when there are fewer.
std::optional<std::string> newest_rows_filling_page(Connection& conn, const std::string& pattern,
                                                    const SearchParams& params) {
  if (params.limit <= 0) return std::nullopt;
  constexpr std::int64_t kRowsPerHit = 64;  // a word in one row in 64 or more
  const std::int64_t needed = params.limit + std::max<std::int64_t>(params.offset, 0);
  if (needed > 10000) return std::nullopt;
  auto from =
      conn.query("SELECT created_at FROM bookmarks ORDER BY created_at DESC LIMIT 1 OFFSET ?1", needed * kRowsPerHit)
          .optional([](const Row& row) { return row.get<std::string>(0); });
  if (!from) return std::nullopt;
  const auto found = conn.query_scalar<std::int64_t>(
      "SELECT count(*) FROM (" + sql_of(Plan::kScanNewest, params.include_folders) + ")", params.space_id, pattern,
      params.limit, params.offset, *from);
  if (found < params.limit) return std::nullopt;
  return from;
}

// How a search reads its rows: the way, and what its statement takes.
struct Choice {
  Plan plan = Plan::kScan;
  std::string pattern;                // ?2
  std::optional<std::string> match;   // ?5 of the candidate ways: the index query
  std::optional<std::string> newest;  // ?5 of kScanNewest: the oldest creation time read
  std::int64_t candidates = -1;       // as far as counted; -1 when not

  // Whether the rows may be more than a few: then their tags are worth
  // reading on a helper connection beside them.
  bool may_be_many(const SearchParams& params) const {
    constexpr std::int64_t kFew = 1000;
    if (params.limit >= 0 && params.limit < kFew) return false;
    return candidates < 0 || candidates >= kFew;
  }
};

Choice choose(Connection& conn, const SearchParams& params) {
  Choice choice{.pattern = "%" + params.query + "%"};
  choice.match = index_query(params.query, sqlite3_limit(conn.raw(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
  if (choice.match) {
    if ((choice.newest = newest_rows_filling_page(conn, choice.pattern, params))) {
      choice.plan = Plan::kScanNewest;
      return choice;
    }
    choice.plan = choose_plan(conn, *choice.match, choice.pattern, params, choice.candidates);
  }
  return choice;
}

// The rows of `choice`, those of one range of creation times when `from`
// (inclusive) or `before` (exclusive) is given.
Statement rows_of(Connection& conn, const SearchParams& params, const Choice& choice, const std::string* from = nullptr,
                  const std::string* before = nullptr) {
  const Range range = from && before ? Range::between : from ? Range::from : before ? Range::before : Range::all;
  Statement stmt = conn.prepare_cached(sql_of(choice.plan, params.include_folders, range));
  stmt.bind(1, params.space_id);
  stmt.bind(2, choice.pattern);
  stmt.bind(3, params.limit);
  stmt.bind(4, params.offset);
  if (choice.plan == Plan::kScanNewest) stmt.bind(5, *choice.newest);
  if (choice.plan == Plan::kCandidatesSorted || choice.plan == Plan::kCandidatesInOrder) stmt.bind(5, *choice.match);
  if (from) stmt.bind(6, *from);
  if (before) stmt.bind(7, *before);
  return stmt;
}

Statement search_rows(Connection& conn, const SearchParams& params) {
  return rows_of(conn, params, choose(conn, params));
}

// The number of parts a long result is read in: the caller's connection and
// up to seven helpers.
constexpr std::size_t kMostHelpers = 7;

// ---- Reading a long result in parts ----------------------------------------
//
// A search that returns every row of a common word reads nearly every page
// of the table (its hits lie on all of them), and each page read costs its
// decryption: one connection can't do it in less than a pass over the whole
// table. Split by creation time into runs of about equal length, the parts
// are read at once on connections of their own, each with its rows' tags,
// all from one state of the file, and joined newest first: the same rows in
// the same order as one statement gives.

// The rows the table must hold before reading in parts pays.
constexpr std::int64_t kRowsWorthParts = 20000;

// Creation times splitting the rows into `parts` runs of about equal length,
// newest first and each older than the one before; none when the table is
// too small to split or holds creation times that are not text (never
// written by this system; text bounds still split such rows rightly, but
// the runs would not be even).
std::vector<std::string> part_bounds(Connection& conn, std::size_t parts) {
  // Each on its own: the engine finds one end of the table at once, but
  // reads the whole table for both in one statement.
  const auto low = conn.query_scalar<std::optional<std::int64_t>>("SELECT MIN(rowid) FROM bookmarks").value_or(0);
  const auto high = conn.query_scalar<std::optional<std::int64_t>>("SELECT MAX(rowid) FROM bookmarks").value_or(0);
  if (high - low < kRowsWorthParts) return {};
  // Rows are spread evenly enough over their rowids: times taken at evenly
  // spaced rowids sample the creation times of the table.
  const std::size_t samples = parts * 32;
  std::vector<std::string> times;
  for (std::size_t i = 0; i < samples; ++i) {
    const std::int64_t at = low + static_cast<std::int64_t>(static_cast<double>(high - low) * static_cast<double>(i) /
                                                            static_cast<double>(samples));
    auto found = conn.query(
                         "SELECT created_at, typeof(created_at) = 'text' FROM bookmarks WHERE rowid >= ?1 "
                         "ORDER BY rowid LIMIT 1",
                         at)
                     .optional([](const Row& row) { return std::pair(row.get<std::string>(0), row.get<bool>(1)); });
    if (!found) continue;
    if (!found->second) return {};
    times.push_back(std::move(found->first));
  }
  // Text compares as the column's collation does: byte by byte.
  std::sort(times.begin(), times.end(), std::greater<>());
  std::vector<std::string> bounds;
  for (std::size_t k = 1; k < parts && !times.empty(); ++k) {
    const std::string& bound = times[k * times.size() / parts];
    if (bounds.empty() || bound < bounds.back()) bounds.push_back(bound);
  }
  return bounds;
}

struct Part {
  std::vector<Bookmark> rows;
  TagRefs tags;
  std::optional<AppError> failed;  // reading the tags
};

// Part k of the rows that `bounds` split (see part_bounds), with their tags.
Part read_part(Connection& conn, const SearchParams& params, const Choice& choice,
               const std::vector<std::string>& bounds, std::size_t k) {
  const std::string* from = k < bounds.size() ? &bounds[k] : nullptr;
  const std::string* before = k > 0 ? &bounds[k - 1] : nullptr;
  Part part;
  {
    Statement stmt = rows_of(conn, params, choice, from, before);
    part.rows = collect_bookmarks(stmt);
  }
  auto tags = tag_refs_of(conn, part.rows);
  if (tags.ok()) part.tags = std::move(tags).value();
  else part.failed = tags.error();
  return part;
}

// Whether a result is long enough to read in parts: every match, or a page
// of thousands of rows, found by scanning (a page of a few rows ends the
// scan early on one connection).
bool worth_parts(const SearchParams& params, Plan plan) {
  if (plan != Plan::kScan) return false;
  constexpr std::int64_t kRowsWorthReading = 5000;
  return params.limit < 0 || params.limit + std::max<std::int64_t>(params.offset, 0) >= kRowsWorthReading;
}

// Drops the rows before `offset` and past `limit` more (none when
// negative) from the joined parts, with their tags.
void keep_page(std::vector<Part>& parts, std::int64_t offset, std::int64_t limit) {
  auto skip = static_cast<std::size_t>(std::max<std::int64_t>(offset, 0));
  auto keep = limit < 0 ? SIZE_MAX : static_cast<std::size_t>(limit);
  for (Part& part : parts) {
    const std::size_t dropped = std::min(skip, part.rows.size());
    const std::size_t kept = std::min(keep, part.rows.size() - dropped);
    if (dropped > 0 || kept < part.rows.size()) {
      part.rows.erase(part.rows.begin() + static_cast<std::ptrdiff_t>(dropped + kept), part.rows.end());
      part.rows.erase(part.rows.begin(), part.rows.begin() + static_cast<std::ptrdiff_t>(dropped));
      part.tags.list_of.erase(part.tags.list_of.begin() + static_cast<std::ptrdiff_t>(dropped + kept),
                              part.tags.list_of.end());
      part.tags.list_of.erase(part.tags.list_of.begin(),
                              part.tags.list_of.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
    skip -= dropped;
    keep -= kept;
  }
}

// The whole result read in parts on `conn` and `helpers` at once, the way
// `choice` reads (a scan), or none when it is not one worth that (a short
// page, few rows, no helper, no shared state of the file); then nothing was
// read. Each part reads as many of its rows as the page can take from it;
// the page is cut from the joined parts.
Result<std::optional<TagRefs>> search_in_parts(Connection& conn, std::span<Connection* const> helpers,
                                               const SearchParams& params, const Choice& choice,
                                               std::vector<Bookmark>& rows) {
  if (helpers.empty()) return std::nullopt;
  SharedRead shared;
  if (!shared.begin(conn, helpers)) return std::nullopt;
  const std::vector<std::string> bounds = part_bounds(conn, helpers.size() + 1);
  if (bounds.empty()) return std::nullopt;

  SearchParams each = params;
  each.offset = 0;
  if (params.limit >= 0) each.limit = params.limit + std::max<std::int64_t>(params.offset, 0);
  std::vector<Part> parts(bounds.size() + 1);
  background::run_parts("tv-search-part", parts.size(), [&](std::size_t k) {
    parts[k] = read_part(k == 0 ? conn : *helpers[k - 1], each, choice, bounds, k);
  });
  for (const auto& part : parts)
    if (part.failed) return *part.failed;
  keep_page(parts, params.offset, params.limit);

  std::size_t total = 0;
  for (const auto& part : parts) total += part.rows.size();
  rows.clear();
  rows.reserve(total);
  std::vector<TagRefs> tags;
  for (auto& part : parts) {
    std::move(part.rows.begin(), part.rows.end(), std::back_inserter(rows));
    tags.push_back(std::move(part.tags));
  }
  return std::optional<TagRefs>(join_tag_refs(std::move(tags)));
}

}  // namespace

Result<std::vector<Bookmark>> search_bookmark_rows(Connection& conn, const SearchParams& params) {
  return guard([&]() -> Result<std::vector<Bookmark>> {
    auto stmt = search_rows(conn, params);
    return collect_bookmarks(stmt);
  });
}

namespace {

bool rows_pending(Connection& conn) {
  return conn.query_scalar<bool>(
      "SELECT EXISTS (SELECT 1 FROM bookmark_search_pending) OR EXISTS (SELECT 1 FROM bookmarks "
      "WHERE rowid > (SELECT indexed_through FROM bookmark_search_state))");
}

// Takes up to `most` (every one when negative) of the rows written since
// into the text index, in the caller's transaction; whether more are left.
bool take_in_rows(Connection& conn, std::int64_t most) {
  const auto through = conn.query_scalar<std::int64_t>("SELECT indexed_through FROM bookmark_search_state");
  // The batch: changed rows first, then new ones, in rowid order (the index
  // takes rows fastest that way).
  conn.execute("DROP TABLE IF EXISTS temp.tv_search_batch");
  conn.execute("CREATE TEMP TABLE tv_search_batch (r INTEGER PRIMARY KEY)");
  conn.execute("INSERT INTO temp.tv_search_batch SELECT rowid FROM bookmark_search_pending ORDER BY rowid LIMIT ?1",
               most);
  const std::int64_t room = most < 0 ? -1 : std::max<std::int64_t>(most - conn.changes(), 0);
  const auto last_new = conn.query_scalar<std::optional<std::int64_t>>(
      "SELECT MAX(rowid) FROM (SELECT rowid FROM bookmarks WHERE rowid > ?1 ORDER BY rowid LIMIT ?2)", through, room);
  // Deleting a row the index never held is no harm.
  conn.execute("DELETE FROM bookmark_search WHERE rowid IN (SELECT r FROM temp.tv_search_batch)");
  conn.execute(
      "INSERT INTO bookmark_search (rowid, title, url, description) SELECT b.rowid, b.title, b.url, b.description "
      "FROM temp.tv_search_batch CROSS JOIN bookmarks b ON b.rowid = tv_search_batch.r");
  // New rows go in straight from the table, in rowid order. One the index
  // may hold already (its rowid was freed and taken again) is a noted one:
  // it goes through the batch now or later.
  if (last_new)
    conn.execute(
        "INSERT INTO bookmark_search (rowid, title, url, description) SELECT rowid, title, url, description "
        "FROM bookmarks WHERE rowid BETWEEN ?1 AND ?2 AND rowid NOT IN (SELECT rowid FROM bookmark_search_pending)",
        through + 1, *last_new);
  conn.execute("DELETE FROM bookmark_search_pending WHERE rowid IN (SELECT r FROM temp.tv_search_batch)");
  if (last_new) conn.execute("UPDATE bookmark_search_state SET indexed_through = ?1", *last_new);
  conn.execute("DROP TABLE temp.tv_search_batch");
  return rows_pending(conn);
}

}  // namespace

Result<bool> index_pending_rows(Connection& conn, std::int64_t most) {
  return guard([&]() -> Result<bool> {
    // Nothing to do is found without taking the write lock.
    if (!rows_pending(conn)) return false;
    return with_transaction(conn, "BEGIN IMMEDIATE", [&] { return take_in_rows(conn, most); });
  });
}

void index_written_rows(Connection& conn) {
  if (rows_pending(conn)) take_in_rows(conn, -1);
}

Result<TagRefs> search_with_tag_refs(Connection& conn, const HelperConnections& helpers, const SearchParams& params,
                                     std::vector<Bookmark>& rows, const RowsRead& rows_read) {
  // The way is chosen before the rows are read from one state of the file
  // with the helpers: every way but the newest rows' gives the same rows of
  // whatever state it reads, and that one is chosen again in the state read.
  auto chosen = guard([&]() -> Result<Choice> { return choose(conn, params); });
  if (!chosen.ok()) return chosen.error();
  Choice choice = std::move(chosen).value();
  // A word in over a tenth of the rows: each part scans its run rather than
  // gathering every candidate from the index again.
  Choice scan = choice;
  if (scan.plan == Plan::kCandidatesInOrder) scan.plan = Plan::kScan;
  if (worth_parts(params, scan.plan)) {
    auto in_parts = guard([&] { return search_in_parts(conn, helpers.first(kMostHelpers), params, scan, rows); });
    if (!in_parts.ok()) return in_parts.error();
    if (*in_parts) {
      if (rows_read) rows_read(rows);
      return std::move(**in_parts);
    }
  }
  std::span<Connection* const> helper;
  if (choice.may_be_many(params)) helper = helpers.first(1);
  return read_rows_with_tags(
      conn, helper.empty() ? nullptr : helper.front(), false,
      [&](Connection& c, std::size_t&) {
        return choice.plan == Plan::kScanNewest ? search_rows(c, params) : rows_of(c, params, choice);
      },
      rows, rows_read);
}

Result<std::vector<Bookmark>> search_bookmarks(Connection& conn, const SearchParams& params) {
  std::vector<Bookmark> rows;
  auto tags = search_with_tag_refs(conn, {}, params, rows);
  if (!tags.ok()) return tags.error();
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].tags = tags->copy_of(i);
  return rows;
}

bool is_search_index_table(std::string_view name) { return name.starts_with("bookmark_search"); }

}  // namespace tessaravine::db

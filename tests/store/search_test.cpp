#include <sqlite3.h>

#include <atomic>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "shared/db/backup.h"
#include "shared/db/open.h"
#include "shared/db/search.h"
#include "shared/db/tags.h"
#include "tests/store/store_fixture.h"
#include "tests/support/statement_steps.h"

namespace tessaravine::testing {
namespace {

// The search as plainly described: the distinct rows of the join of each
// bookmark with its tag links and tags, any of four columns LIKE the pattern.
std::vector<std::string> reference_ids(db::Connection& conn, const db::SearchParams& p) {
  std::string sql =
      "SELECT DISTINCT b.* FROM bookmarks b LEFT JOIN bookmark_tags bt ON b.id = bt.bookmark_id "
      "LEFT JOIN tags t ON bt.tag_id = t.id WHERE b.space_id = ?1 ";
  if (!p.include_folders) sql += "AND b.is_folder = 0 ";
  sql +=
      "AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2 OR t.name LIKE ?2) "
      "ORDER BY b.created_at DESC, b.rowid DESC LIMIT ?3 OFFSET ?4";
  return conn.query(sql, p.space_id, "%" + p.query + "%", p.limit, p.offset).collect([](const db::Row& row) {
    return row.get<std::string>(0);
  });
}

std::vector<std::string> search_ids(db::Connection& conn, const db::SearchParams& p) {
  auto found = db::search_bookmarks(conn, p);
  EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.error().display());
  std::vector<std::string> ids;
  if (found.ok())
    for (const auto& b : *found) ids.push_back(b.id);
  return ids;
}

// Pieces of text with the characters LIKE treats specially, letters in both
// cases (ASCII and not), CJK and plain words.
// Also letters whose case only the text index folds (Greek, the Kelvin sign,
// dotted capital I, a title-case digraph), quotes the index's query
// language reads, and words long enough for the index.
const std::vector<std::string> kPieces = {"abc", "ABC", "a_c", "50%", "100%_off", "_", "%", "x", "Mix", "mIX", "書籤",
                                          "书签", "Éclair", "éclair", "straße", "STRASSE", "  ", "tag", "Tag", "q'uote",
                                          "back\\slash", "日本語", "ab", "c", "zz%zz", "ΩMEGA", "ωmega", "\u212Aelvin",
                                          "kelvin", "İstanbul", "istanbul", "\u01C5ungla", "say \"hi\"", "\"\"",
                                          "bookmarking", "BOOKmark"};

class SearchTest : public StoreTest {
 protected:
  std::mt19937 rng{20261217};

  const std::string& pick(const std::vector<std::string>& from) { return from[rng() % from.size()]; }
  std::string text(int pieces) {
    std::string out;
    for (int i = 0; i < pieces; ++i) out += pick(kPieces) + (rng() % 2 ? " " : "");
    return out;
  }

  // A random space: folders and bookmarks with random texts and tags, some
  // without a description, many sharing a creation time (rowid breaks ties),
  // plus another space whose rows must never appear.
  void fill_random_space() {
    std::vector<std::string> tag_pool;
    for (int i = 0; i < 30; ++i) tag_pool.push_back(text(1 + static_cast<int>(rng() % 2)) + std::to_string(i));
    std::string other = other_space();
    std::vector<std::string> folders;
    for (int i = 0; i < 12; ++i) folders.push_back(folder(text(2), folders.empty() || rng() % 3 == 0
                                                                       ? std::nullopt
                                                                       : std::optional<std::string>(pick(folders))));
    for (int i = 0; i < 250; ++i) {
      CreateBookmarkRequest r;
      r.title = text(1 + static_cast<int>(rng() % 3));
      r.url = "https://" + text(1) + ".example/" + text(1);
      if (rng() % 4 != 0) r.description = text(static_cast<int>(rng() % 3));
      std::vector<std::string> tags;
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) tags.push_back(pick(tag_pool));
      r.tags = tags;
      if (rng() % 2) r.parent_id = pick(folders);
      bool mine = rng() % 5 != 0;
      if (!mine) r.parent_id.reset();
      auto created = db::create_bookmark(conn(), mine ? space() : other, r);
      ASSERT_TRUE(created.ok()) << created.error().display();
    }
    conn().execute(
        "UPDATE bookmarks SET created_at = CASE abs(random()) % 3 WHEN 0 THEN '2024-01-01T00:00:00Z' "
        "WHEN 1 THEN '2025-06-01T00:00:00Z' ELSE created_at END");
    // Links to the other space's tags count too, as in the join.
    conn().execute(
        "INSERT OR IGNORE INTO bookmark_tags (bookmark_id, tag_id) SELECT b.id, t.id FROM bookmarks b, tags t "
        "WHERE b.space_id = ?1 AND t.space_id = ?2 AND abs(random()) % 40 = 0",
        space(), other);
    index_all_pending();
  }

  // Takes every written row into the text index, a few at a time.
  void index_all_pending() {
    for (;;) {
      auto more = db::index_pending_rows(conn(), 37);
      ASSERT_TRUE(more.ok());
      if (!*more) break;
    }
  }
};

TEST_F(SearchTest, GivesTheDescribedRowsInOrderForRandomQueries) {
  fill_random_space();
  const std::vector<std::int64_t> limits = {-1, 0, 1, 7, 50, 1000};
  const std::vector<std::int64_t> offsets = {0, 0, 1, 5, 40};
  int with_hits = 0;
  for (int i = 0; i < 400; ++i) {
    std::string query;
    switch (rng() % 3) {
      case 0: query = pick(kPieces); break;
      case 1: query = text(2); break;
      default: {  // a piece of a piece, so partial words and lone wildcards come up
        const std::string& piece = pick(kPieces);
        std::size_t start = rng() % piece.size();
        query = piece.substr(start, 1 + rng() % 3);
      }
    }
    db::SearchParams p{.space_id = space(), .query = query, .include_folders = rng() % 2 == 0,
                       .limit = limits[rng() % limits.size()], .offset = offsets[rng() % offsets.size()]};
    auto want = reference_ids(conn(), p);
    if (!want.empty()) ++with_hits;
    ASSERT_EQ(search_ids(conn(), p), want) << "query '" << query << "' folders " << p.include_folders << " limit "
                                           << p.limit << " offset " << p.offset;
  }
  EXPECT_GT(with_hits, 100);  // the queries exercise real matches, not only empty results
}

// Every kind of write the index must follow, as any writer makes them in
// plain SQL: texts changed (to NULL too), rows moved and reordered, rows
// deleted directly and through a folder's cascade, rows added.
TEST_F(SearchTest, StaysTheDescribedRowsAfterEditsMovesAndDeletes) {
  fill_random_space();
  conn().execute("UPDATE bookmarks SET title = title || ' Bookmarking' WHERE abs(random()) % 4 = 0");
  conn().execute("UPDATE bookmarks SET description = NULL WHERE abs(random()) % 6 = 0");
  conn().execute("UPDATE bookmarks SET url = replace(url, 'https', 'ΩMEGA') WHERE abs(random()) % 5 = 0");
  conn().execute("UPDATE bookmarks SET sort_order = sort_order + 1, is_favorite = 1 WHERE abs(random()) % 3 = 0");
  conn().execute("DELETE FROM bookmarks WHERE is_folder = 0 AND abs(random()) % 7 = 0");
  conn().execute("DELETE FROM bookmarks WHERE id = (SELECT id FROM bookmarks WHERE is_folder = 1 LIMIT 1)");
  add("added Straße bookmarking", std::nullopt, std::vector<std::string>{"ωmega-tag"});
  // Before the index takes the changed rows in, with some of them taken in,
  // and with all.
  for (std::int64_t taken : {0, 40, -1}) {
    if (taken > 0) {
      ASSERT_TRUE(db::index_pending_rows(conn(), taken).ok());
    }
    if (taken < 0) index_all_pending();
    for (const std::string query : {"bookmarking", "BOOKMARK", "ΩMEGA", "ωmega", "mega", "https", "ttps://", "strasse",
                                    "Straße", "a_c", "abc", "éclair", "書籤", "okmark%ing", "book_ark", "no such text"}) {
      for (std::int64_t limit : {-1, 3}) {
        db::SearchParams p{.space_id = space(), .query = query, .include_folders = true, .limit = limit};
        EXPECT_EQ(search_ids(conn(), p), reference_ids(conn(), p))
            << "query '" << query << "' limit " << limit << " taken " << taken;
      }
    }
  }
  // Deleted rows leave nothing behind in the index.
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmark_search_pending"), 0);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmark_search"), scalar<int>("SELECT COUNT(*) FROM bookmarks"));
}

TEST_F(SearchTest, TrickyPatternsMatchAsTheJoinDoes) {
  fill_random_space();
  for (const std::string query : {"", "%", "_", "%%", "__", "a_c", "A_C", "50%", "0%_", "%_%", "\\", "'", "書", "书签",
                                  "É", "é", "ÉCLAIR", "STRASSE", "straße", "tag", "TAG1", " ", "Mix mIX", "zz%zz",
                                  "no such text"}) {
    for (bool folders : {false, true}) {
      db::SearchParams p{.space_id = space(), .query = query, .include_folders = folders, .limit = -1};
      EXPECT_EQ(search_ids(conn(), p), reference_ids(conn(), p)) << "query '" << query << "' folders " << folders;
    }
  }
}

TEST_F(SearchTest, MatchesThroughTagsOnceAndSeesAnotherConnectionsWrites) {
  std::string both = add("kiwi page", std::nullopt, std::vector<std::string>{"Kiwi", "kiwi-extra"});
  std::string tag_only = add("plain", std::nullopt, std::vector<std::string>{"KIWIFRUIT"});
  add("unrelated", std::nullopt, std::vector<std::string>{"apple"});
  EXPECT_EQ(search_ids(conn(), {.space_id = space(), .query = "kiwi"}), (std::vector<std::string>{tag_only, both}));

  // The browser host writes through a connection of its own.
  auto other = open_encrypted_db(conn().path());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(init_schema(*other).ok());
  CreateBookmarkRequest r;
  r.title = "late";
  r.url = "https://late.example/";
  r.tags = std::vector<std::string>{"new-kiwi"};
  ASSERT_TRUE(db::create_bookmark(*other, space(), r).ok());
  auto found = db::search_bookmarks(conn(), {.space_id = space(), .query = "KIWI"});
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0].title, "late");
  ASSERT_EQ((*found)[0].tags.size(), 1u);
  EXPECT_EQ((*found)[0].tags[0].name, "new-kiwi");

  // A writer that knows nothing of the index, in plain SQL: what it adds,
  // changes and removes is what the next search finds.
  auto plain = open_encrypted_db(conn().path());
  ASSERT_TRUE(plain.ok());
  plain->execute(
      "INSERT INTO bookmarks (id, title, url, created_at, updated_at, space_id) "
      "VALUES ('host-1', 'Pangolin facts', 'https://pangolin.example/', '2030-01-01T00:00:00+00:00', "
      "'2030-01-01T00:00:00+00:00', ?1)",
      space());
  plain->execute("UPDATE bookmarks SET description = 'all about PANGOLINS' WHERE id = ?1", tag_only);
  plain->execute("UPDATE bookmarks SET title = 'kiwi no more' WHERE title = 'late'");
  EXPECT_EQ(search_ids(conn(), {.space_id = space(), .query = "pangolin"}),
            (std::vector<std::string>{"host-1", tag_only}));
  ASSERT_TRUE(db::index_pending_rows(conn(), 1000).ok());
  EXPECT_EQ(search_ids(conn(), {.space_id = space(), .query = "pangolin"}),
            (std::vector<std::string>{"host-1", tag_only}));
  plain->execute("DELETE FROM bookmarks WHERE id = 'host-1'");
  EXPECT_EQ(search_ids(conn(), {.space_id = space(), .query = "pangolin"}), (std::vector<std::string>{tag_only}));
  // The next row takes the deleted last row's rowid, after the index took
  // the deletion in.
  for (const char* id : {"host-2", "host-3"}) {
    if (std::string(id) == "host-3") plain->execute("DELETE FROM bookmarks WHERE id = 'host-2'");
    ASSERT_TRUE(db::index_pending_rows(conn(), 1000).ok());
    plain->execute(
        "INSERT INTO bookmarks (id, title, created_at, updated_at, space_id) "
        "VALUES (?1, 'pangolin again', '2030-01-01T00:00:00+00:00', '2030-01-01T00:00:00+00:00', ?2)",
        id, space());
    EXPECT_EQ(search_ids(conn(), {.space_id = space(), .query = "pangolin"}),
              (std::vector<std::string>{id, tag_only}));
  }
  auto renamed = db::search_bookmarks(conn(), {.space_id = space(), .query = "NO MORE"});
  ASSERT_TRUE(renamed.ok());
  ASSERT_EQ(renamed->size(), 1u);
  EXPECT_EQ((*renamed)[0].url, "https://late.example/");
}

// A short page is taken from the newest rows when they fill it, and from
// all rows when they don't.
TEST_F(SearchTest, ShortPagesOfCommonAndRareWords) {
  for (int i = 0; i < 400; ++i) add(fmt::format("common {} {}", i, i < 10 ? "zebra" : (i % 3 == 0 ? "yak" : "")));
  conn().execute("UPDATE bookmarks SET created_at = printf('2020-01-01T00:%02d:%02d+00:00', rowid / 60, rowid % 60)");
  ASSERT_TRUE(db::index_pending_rows(conn(), 1000).ok());
  for (const std::string query : {"common", "zebra", "yak", "ZEBRA", "mmo"}) {
    for (std::int64_t limit : {1, 2, 5}) {
      for (std::int64_t offset : {0, 3}) {
        db::SearchParams p{.space_id = space(), .query = query, .limit = limit, .offset = offset};
        EXPECT_EQ(search_ids(conn(), p), reference_ids(conn(), p))
            << "query '" << query << "' limit " << limit << " offset " << offset;
      }
    }
  }
}

// A whole result of many rows is read in parts on several connections at
// once: the same rows in the same order, with the same tags, as one read
// gives, whatever bounds the parts fall on (many rows share a creation
// time), with rows not yet in the index and rows changed since.
TEST_F(SearchTest, ALongResultReadInPartsIsTheOneReadsResult) {
  std::string other = other_space();
  const std::string tag_a = *db::get_or_create_tag(conn(), "linux-tag", space());
  const std::string tag_b = *db::get_or_create_tag(conn(), "Other", space());
  // 24,000 rows in plain SQL: words in both cases, CJK, folders, another
  // space's rows, 300 creation times.
  conn().execute_batch(R"sql(
    CREATE TEMP TABLE words(n INTEGER PRIMARY KEY, w TEXT);
    INSERT INTO words(w) VALUES ('linux'), ('LINUX'), ('Lin'), ('ux box'), ('書籤 tool'), ('plain'), ('a_b'), ('50%');
  )sql");
  conn().execute(R"sql(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 24000)
    INSERT INTO bookmarks (id, parent_id, title, url, description, is_folder, sort_order, created_at, updated_at, space_id)
    SELECT printf('row-%05d', i), NULL,
           (SELECT w FROM words WHERE n = 1 + (i * 7) % 8) || ' ' || i,
           CASE WHEN i % 9 = 0 THEN NULL ELSE printf('https://site%d.example/%s', i % 50, (SELECT w FROM words WHERE n = 1 + i % 8)) END,
           CASE WHEN i % 4 = 0 THEN NULL ELSE (SELECT w FROM words WHERE n = 1 + (i * 3) % 8) END,
           i % 97 = 0, i, printf('2024-01-01T00:%02d:%02dZ', (i * 31 % 300) / 60, (i * 31 % 300) % 60), '2024-01-01T00:00:00Z',
           CASE WHEN i % 11 = 0 THEN ?1 ELSE ?2 END
    FROM n)sql",
                 other, space());
  conn().execute("INSERT INTO bookmark_tags (bookmark_id, tag_id) SELECT id, ?1 FROM bookmarks WHERE rowid % 5 = 0",
                 tag_a);
  conn().execute("INSERT INTO bookmark_tags (bookmark_id, tag_id) SELECT id, ?1 FROM bookmarks WHERE rowid % 3 = 0",
                 tag_b);
  ASSERT_TRUE(db::index_pending_rows(conn(), 15000).ok());
  conn().execute("UPDATE bookmarks SET title = 'was linux' WHERE rowid % 101 = 0");

  std::vector<db::Connection> opened;
  std::vector<db::Connection*> helpers;
  std::atomic<int> ranged{0};  // statements of one part run on the helpers, side by side
  for (int i = 0; i < 3; ++i) {
    auto helper = open_encrypted_db_read_only(dir() / "tessaravine.db");
    ASSERT_TRUE(helper.ok());
    opened.push_back(std::move(helper).value());
  }
  for (auto& helper : opened) {
    helpers.push_back(&helper);
    sqlite3_trace_v2(
        helper.raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* count, void*, void* sql) {
          if (std::string_view(static_cast<const char*>(sql)).find("created_at < ?7") != std::string_view::npos)
            ++*static_cast<std::atomic<int>*>(count);
          return 0;
        },
        &ranged);
  }

  // Every match, and pages of thousands from the start and from further on.
  const std::pair<std::int64_t, std::int64_t> pages[] = {{-1, 0}, {-1, 2500}, {6000, 0}, {5000, 4000}, {100000, 1}};
  for (const std::string query : {"linux", "LIN", "ux", "x", "書籤", "a_b", "%", "nothing here"}) {
    for (const auto& [limit, offset] : pages) {
      const bool folders = limit == -1 && offset == 0;
      SCOPED_TRACE("query '" + query + "' folders " + std::to_string(folders) + " limit " + std::to_string(limit) +
                   " offset " + std::to_string(offset));
      db::SearchParams p{
          .space_id = space(), .query = query, .include_folders = folders, .limit = limit, .offset = offset};
      std::vector<Bookmark> one_rows, parts_rows;
      auto one = db::search_with_tag_refs(conn(), {}, p, one_rows);
      auto parts = db::search_with_tag_refs(conn(), helpers, p, parts_rows);
      ASSERT_TRUE(one.ok() && parts.ok());
      ASSERT_EQ(parts_rows, one_rows);
      std::vector<std::string> ids;
      for (std::size_t i = 0; i < one_rows.size(); ++i) {
        ids.push_back(one_rows[i].id);
        ASSERT_EQ(parts->copy_of(i), one->copy_of(i)) << one_rows[i].id;
      }
      EXPECT_EQ(ids, reference_ids(conn(), p));
      for (auto* helper : helpers) EXPECT_FALSE(helper->in_transaction());
    }
  }
  EXPECT_GT(ranged.load(), 0);  // the broad words were read in parts
  const int before = ranged.load();
  std::vector<Bookmark> rows;
  ASSERT_TRUE(db::search_with_tag_refs(conn(), helpers, {.space_id = space(), .query = "linux", .limit = 6000}, rows).ok());
  EXPECT_EQ(rows.size(), 6000u);
  EXPECT_GT(ranged.load(), before);  // and so is a page of thousands
}

// An import takes its rows into the index before its commit: the first
// search after it reads the index, where rows not taken in are each read.
TEST_F(SearchTest, RowsTakenInBeforeTheirCommitAreFoundThroughTheIndex) {
  auto write = [&](int first) {
    conn().execute(
        "WITH RECURSIVE n(i) AS (SELECT ?1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 + 5999) "
        "INSERT INTO bookmarks (id, title, url, created_at, updated_at, space_id) "
        "SELECT 'row-' || i, CASE WHEN i % 1000 = 7 THEN 'Wombat ' ELSE 'plain ' END || i, "
        "'https://example.com/' || i, printf('2025-01-01T%02d:%02d:%02dZ', i / 3600, i / 60 % 60, i % 60), "
        "'2025-01-01T00:00:00Z', ?2 FROM n",
        first, space());
  };
  // Every match: the page of 50 first looks at the newest rows in any case.
  auto steps_of_searches = [&] {
    for (std::int64_t limit : {-1, 50}) {
      db::SearchParams p{.space_id = space(), .query = "wombat", .limit = limit};
      EXPECT_EQ(search_ids(conn(), p), reference_ids(conn(), p));
    }
    return steps_of(conn(), [&] { search_ids(conn(), {.space_id = space(), .query = "wombat", .limit = -1}); });
  };
  db::with_transaction(conn(), "BEGIN", [&] { write(0); });
  const auto scanning = steps_of_searches();
  db::with_transaction(conn(), "BEGIN", [&] {
    write(6000);
    db::index_written_rows(conn());
  });
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmark_search"), 12000);
  const auto indexed = steps_of_searches();
  // Fewer steps than rows written: none of them was read one by one.
  EXPECT_GT(scanning, 6000);
  EXPECT_LT(indexed, 6000);
  EXPECT_LT(indexed * 10, scanning) << indexed << " " << scanning;
}

// A backup is a copy made by the engine, rowids and all: the index in it
// still names the right rows.
TEST_F(SearchTest, ABackupCopySearchesAlike) {
  fill_random_space();
  conn().execute("DELETE FROM bookmarks WHERE is_folder = 0 AND abs(random()) % 5 = 0");
  const auto copy_path = dir() / "copy.db";
  db::vacuum_into(conn(), copy_path.string());
  auto copy = open_encrypted_db(copy_path);
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE(init_schema(*copy).ok());
  for (const std::string query : {"abc", "Mix", "éclair", "書籤", "bookmarking", "a_c", "%_off", "tag1"}) {
    db::SearchParams p{.space_id = space(), .query = query, .include_folders = true, .limit = -1};
    EXPECT_EQ(search_ids(*copy, p), reference_ids(conn(), p)) << "query '" << query << "'";
  }
}

// A file from before the index: opening it builds the index once from the
// rows there, and searches find them through it.
TEST_F(SearchTest, BuildsTheIndexForAnEarlierFileOnce) {
  std::string first = add("Capybara notes");
  std::string second = add("second", std::nullopt, std::vector<std::string>{"capybaras"});
  conn().execute_batch(
      "DROP TRIGGER bookmark_search_delete; DROP TRIGGER bookmark_search_update; DROP TABLE bookmark_search; "
      "DROP TABLE bookmark_search_pending; DROP TABLE bookmark_search_state");
  ASSERT_TRUE(init_schema(conn()).ok());
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmark_search WHERE bookmark_search MATCH '\"pyb\"'"), 1);
  EXPECT_EQ(search_ids(conn(), {.space_id = space(), .query = "CAPYBARA"}), (std::vector<std::string>{second, first}));

  const auto version = scalar<int>("PRAGMA schema_version");
  ASSERT_TRUE(init_schema(conn()).ok());
  EXPECT_EQ(scalar<int>("PRAGMA schema_version"), version);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmark_search"), 2);
}

}  // namespace
}  // namespace tessaravine::testing

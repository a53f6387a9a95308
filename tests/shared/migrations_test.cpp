/*
 * Builds databases in several earlier table layouts, runs init_schema on each, and checks that all
 * end with the schema a new file gets and with their bookmarks, tags and links intact. The layouts
 * are SQL text put together from shared pieces and paired with the expected tags, links and stderr
 * lines. Each one is then initialised a second time, which must write nothing. Two further tests
 * look closely at the import of JSON tags and at the rollback of a step that fails.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <sstream>

#include "tests/support/db_helpers.h"
#include "tests/support/sandbox.h"

using namespace tessaravine;
using namespace tv_test;
namespace sandbox = tessaravine::testing;

namespace {

// The bookmarks table as every layout first had it (legacy tags column).
const std::string kLegacyBookmarks =
    "CREATE TABLE bookmarks (id TEXT PRIMARY KEY NOT NULL, parent_id TEXT, title TEXT NOT NULL, url TEXT, "
    "description TEXT, tags TEXT, favicon TEXT, chrome_id TEXT, add_date INTEGER, "
    "is_folder INTEGER NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, "
    "updated_at TEXT NOT NULL, FOREIGN KEY (parent_id) REFERENCES bookmarks(id) ON DELETE CASCADE);";
// This alters the bookmarks table, so it has to follow kLegacyBookmarks in a layout.
const std::string kNewColumns =
    "ALTER TABLE bookmarks ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE bookmarks ADD COLUMN screenshot TEXT;";
const std::string kBookmarkTags =
    "CREATE TABLE bookmark_tags (bookmark_id TEXT NOT NULL, tag_id TEXT NOT NULL, "
    "PRIMARY KEY (bookmark_id, tag_id), FOREIGN KEY (bookmark_id) REFERENCES bookmarks(id) ON DELETE CASCADE, "
    "FOREIGN KEY (tag_id) REFERENCES tags(id) ON DELETE CASCADE);"
    "CREATE INDEX idx_bookmark_tags_bookmark_id ON bookmark_tags(bookmark_id);"
    "CREATE INDEX idx_bookmark_tags_tag_id ON bookmark_tags(tag_id);";
// The bookmarks table must exist before this runs, because the last statements add a column and an
// index to it. The new column is NULL in rows that are already there, so the layouts add their
// bookmarks afterwards and name a space for each. Rows for spaces are inserted without column
// names and depend on the column order above.
const std::string kSpaces =
    "CREATE TABLE spaces (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, icon TEXT, color TEXT, "
    "is_default INTEGER NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, "
    "updated_at TEXT NOT NULL);"
    "CREATE UNIQUE INDEX idx_spaces_name ON spaces(name);"
    "INSERT INTO spaces VALUES ('s1', 'Default', 'i', '#3B82F6', 1, 0, 't', 't'), ('s2', 'Work', NULL, NULL, 0, 1, 't', 't');"
    "ALTER TABLE bookmarks ADD COLUMN space_id TEXT REFERENCES spaces(id) ON DELETE CASCADE;"
    "CREATE INDEX idx_bookmarks_space_id ON bookmarks(space_id);";

// One starting database and what must be found after init_schema has run on it.
struct Layout {
  const char* name;
  // An empty text stands for a new file; the test then skips reading the bookmarks beforehand, as
  // there is no table yet.
  std::string sql;
  // Listed in SQLite's byte order, since the query sorts and this list is not sorted again:
  // capitals come before small letters, and "-" stands for a tag without a space.
  std::vector<std::string> tags;   // "space|tag" after the migration
  // Sorted in the same way. Two links that end on the same tag after a merge must appear here
  // once.
  std::vector<std::string> links;  // "bookmark|tag"
  // The test sorts these before comparing, so their order is free, but a line that is missing,
  // extra or repeated still fails.
  std::vector<std::string> trace;  // stderr lines, any order
};

// In the JSON layout names are trimmed, lower-cased and stripped of duplicates: b1's "Rust ",
// "rust", "  " and "Web" become rust and web. Trimming covers Unicode spaces, and lower-casing
// gives the final sigma its own form. A value that is not an array of strings is skipped whole,
// without an error: b3 holds "rust" and 1 and gets no link at all. Where tag tables already exist,
// the old column is not imported, so "stale" does not appear.
std::vector<Layout> layouts() {
  // The trace lines are compared whole, so a change to the program's wording must be made here as
  // well. The repair lines belong to layouts with UNIQUE on the name column: SQLite cannot drop
  // the index behind such a constraint, and the tag links have to survive the repair.
  const std::string repair_start = "[DB Migration] 检测到 tags 表有列级 UNIQUE 约束，开始修复...";
  const std::string repair_end = "[DB Migration] tags 表唯一约束修复完成";
  // This pair is expected from every layout, the new file included.
  const std::string nocase_start = "[DB Migration] 开始将 tags 索引改为大小写不敏感...";
  const std::string nocase_end = "[DB Migration] tags 索引迁移完成（大小写不敏感）";
  // One line is expected for each tag merged away, so three spellings of one name give two lines
  // with the same kept id.
  auto merge = [](const char* name, const char* kept, const char* merged) {
    return std::string("[DB Migration] 合并重复标签: 保留 '") + name + "' (id=" + kept + "), 删除 id=" + merged;
  };
  // In the last layout the oldest spelling is kept, so Work (t1, January) absorbs t2 and t3. The
  // three spellings of go have equal times, and the smallest id, g1, decides although g2 was
  // inserted first. The work tag in the other space is left alone, and solo and SOLO both stay
  // because a unique index treats NULL spaces as different. Bookmark b1 had links to t1 and t2 and
  // ends with a single link to Work.
  return {
      {"new file", "", {}, {}, {nocase_start, nocase_end}},
      {"legacy JSON tags, no favourite or screenshot column",
       kLegacyBookmarks +
           R"(INSERT INTO bookmarks (id, parent_id, title, url, tags, is_folder, created_at, updated_at) VALUES
             ('f1', NULL, 'Folder', NULL, NULL, 1, 't', 't'),
             ('b1', 'f1', 'One', 'https://one', '["Rust ", "rust", "  ", "Web"]', 0, 't', 't'),
             ('b2', NULL, 'Two', 'https://two', '["RUST", "\u00a0Stra\u00dfe\u2003", "ΣΟΦΟΣ", "İstanbul"]', 0, 't', 't'),
             ('b3', NULL, 'Three', NULL, '["rust", 1]', 0, 't', 't'),
             ('b4', NULL, 'Four', NULL, '[]', 0, 't', 't'),
             ('b5', NULL, 'Five', NULL, 'not json', 0, 't', 't'),
             ('b6', NULL, 'Six', NULL, '[["nested"]]', 0, 't', 't'),
             ('b7', NULL, 'Seven', NULL, '{"a": "b"}', 0, 't', 't');)",
       {"Default|i\u0307stanbul", "Default|rust", "Default|stra\u00dfe", "Default|web",
        "Default|\u03c3\u03bf\u03c6\u03bf\u03c2"},
       {"b1|rust", "b1|web", "b2|i\u0307stanbul", "b2|rust", "b2|stra\u00dfe", "b2|\u03c3\u03bf\u03c6\u03bf\u03c2"},
       {nocase_start, nocase_end}},
      {"tag tables beside the legacy column, no spaces",
       kLegacyBookmarks + kNewColumns +
           "CREATE TABLE tags (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, color TEXT, created_at TEXT NOT NULL);"
           "CREATE INDEX idx_tags_name ON tags(name);" +
           kBookmarkTags +
           R"(INSERT INTO bookmarks (id, title, tags, created_at, updated_at) VALUES
             ('b1', 'One', '["stale"]', 't', 't'), ('b2', 'Two', NULL, 't', 't');
           INSERT INTO tags VALUES ('t1', 'rust', NULL, '2024-01-01T00:00:00+00:00'),
                                   ('t2', 'Rust', '#fff', '2024-02-01T00:00:00+00:00');
           INSERT INTO bookmark_tags VALUES ('b1', 't1'), ('b2', 't2');)",
       {"Default|rust"},
       {"b1|rust", "b2|rust"},
       {nocase_start, merge("rust", "t1", "t2"), nocase_end}},
      {"unique tag names, no spaces",
       kLegacyBookmarks + kNewColumns + "ALTER TABLE bookmarks DROP COLUMN tags;" +
           "CREATE TABLE tags (id TEXT PRIMARY KEY NOT NULL, name TEXT UNIQUE NOT NULL, color TEXT, "
           "created_at TEXT NOT NULL);" +
           kBookmarkTags +
           R"(INSERT INTO bookmarks (id, title, created_at, updated_at) VALUES ('b1', 'One', 't', 't'), ('b2', 'Two', 't', 't');
           INSERT INTO tags VALUES ('t1', 'rust', NULL, 't'), ('t2', 'web', NULL, 't');
           INSERT INTO bookmark_tags VALUES ('b1', 't1'), ('b1', 't2'), ('b2', 't2');)",
       {"Default|rust", "Default|web"},
       {"b1|rust", "b1|web", "b2|web"},
       {repair_start, repair_end, nocase_start, nocase_end}},
      {"unique tag names in spaces",
       kLegacyBookmarks + kNewColumns + "ALTER TABLE bookmarks DROP COLUMN tags;" + kSpaces +
           "CREATE TABLE tags (id TEXT PRIMARY KEY NOT NULL, name TEXT UNIQUE NOT NULL, color TEXT, "
           "created_at TEXT NOT NULL, space_id TEXT REFERENCES spaces(id) ON DELETE CASCADE);"
           "CREATE UNIQUE INDEX idx_tags_name_space ON tags(name, space_id);"
           "CREATE INDEX idx_tags_space_id ON tags(space_id);" +
           kBookmarkTags +
           R"(INSERT INTO bookmarks (id, title, created_at, updated_at, space_id) VALUES
             ('b1', 'One', 't', 't', 's1'), ('b2', 'Two', 't', 't', 's2');
           INSERT INTO tags VALUES ('t1', 'rust', NULL, 't', 's1'), ('t2', 'go', NULL, 't', 's2');
           INSERT INTO bookmark_tags VALUES ('b1', 't1'), ('b2', 't2');)",
       {"Default|rust", "Work|go"},
       {"b1|rust", "b2|go"},
       {repair_start, repair_end, nocase_start, nocase_end}},
      {"case-sensitive tag index",
       kLegacyBookmarks + kNewColumns + "ALTER TABLE bookmarks DROP COLUMN tags;" + kSpaces +
           "CREATE TABLE tags (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, color TEXT, created_at TEXT NOT NULL, "
           "space_id TEXT REFERENCES spaces(id) ON DELETE CASCADE);"
           "CREATE UNIQUE INDEX idx_tags_name_space ON tags(name, space_id);"
           "CREATE INDEX idx_tags_space_id ON tags(space_id);" +
           kBookmarkTags +
           R"(INSERT INTO bookmarks (id, title, created_at, updated_at, space_id) VALUES
             ('b1', 'One', 't', 't', 's1'), ('b2', 'Two', 't', 't', 's1'), ('b3', 'Three', 't', 't', 's1'),
             ('b4', 'Four', 't', 't', 's2');
           INSERT INTO tags VALUES
             ('t3', 'WORK', NULL, '2024-03-01T00:00:00+00:00', 's1'),
             ('t1', 'Work', NULL, '2024-01-01T00:00:00+00:00', 's1'),
             ('t2', 'work', NULL, '2024-02-01T00:00:00+00:00', 's1'),
             ('t4', 'work', NULL, '2024-01-01T00:00:00+00:00', 's2'),
             ('g2', 'GO', NULL, '2024-01-01T00:00:00+00:00', 's1'),
             ('g1', 'Go', NULL, '2024-01-01T00:00:00+00:00', 's1'),
             ('g3', 'go', NULL, '2024-01-01T00:00:00+00:00', 's1'),
             ('n1', 'solo', NULL, 't', NULL), ('n2', 'SOLO', NULL, 't', NULL);
           INSERT INTO bookmark_tags VALUES ('b1', 't1'), ('b2', 't2'), ('b3', 't3'), ('b1', 't2'), ('b4', 't4'),
                                            ('b1', 'g2'), ('b2', 'g3'), ('b3', 'n1'), ('b3', 'n2');)",
       {"-|SOLO", "-|solo", "Default|Go", "Default|Work", "Work|work"},
       {"b1|Go", "b1|Work", "b2|Go", "b2|Work", "b3|SOLO", "b3|Work", "b3|solo", "b4|work"},
       {nocase_start, merge("Work", "t1", "t2"), merge("Work", "t1", "t3"), merge("Go", "g1", "g2"),
        merge("Go", "g1", "g3"), nocase_end}},
  };
}

// Sorting makes the comparison independent of the order in which lines were written. Empty text
// gives an empty list, and a last line without a line end still counts.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

// Everything in the file: schema text and every row of every table.
std::vector<std::string> dump(Connection& conn) {
  std::vector<std::string> out = rows(conn, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  // Ordering by rowid gives two dumps of unchanged tables the same order, so they can be compared
  // directly.
  for (const char* table : {"bookmarks", "tags", "bookmark_tags", "spaces"})
    for (auto& row : rows(conn, std::string("SELECT * FROM ") + table + " ORDER BY rowid")) out.push_back(row);
  return out;
}

// Taking the expected schema from a newly made database means that no second copy of it has to be
// kept up to date here.
std::vector<std::string> reference_schema() {
  sandbox::TempDir dir;
  Connection conn = open_keyed(dir / "reference.db");
  ::testing::internal::CaptureStderr();
  // The result is kept until the capture has ended, so that a failure message is not swallowed
  // with the trace.
  bool ok = init_schema(conn).ok();
  ::testing::internal::GetCapturedStderr();
  // GoogleTest's ASSERT macros need a function that returns void, so a failure is recorded here
  // and the function goes on.
  EXPECT_TRUE(ok);
  return schema_signature(conn);
}

}  // namespace

TEST(Migrations, EveryEarlierLayoutEndsInTheSameSchemaWithItsTags) {
  const std::vector<std::string> reference = reference_schema();
  for (const Layout& layout : layouts()) {
    // This adds the layout's name to each failure message inside the loop, as the same checks run
    // for all of them.
    SCOPED_TRACE(layout.name);
    sandbox::TempDir dir;
    Connection conn = open_keyed(dir / "tessaravine.db");
    // The old tables are made on a connection that has its key but has not been through
    // init_schema, just as an earlier file would be found.
    conn.execute_batch(layout.sql);
    // These columns exist both before and after the migration, so one query serves for both
    // readings.
    const char* bookmarks_sql = "SELECT id, parent_id, title, url FROM bookmarks ORDER BY id";
    auto bookmarks_before = layout.sql.empty() ? std::vector<std::string>{} : rows(conn, bookmarks_sql);

    ::testing::internal::CaptureStderr();
    auto first = init_schema(conn);
    std::string trace = ::testing::internal::GetCapturedStderr();
    // A failure here ends the whole test, so the layouts after this one are not tried.
    ASSERT_TRUE(first.ok()) << first.error().what();

    EXPECT_EQ(schema_signature(conn), reference);
    auto expected_trace = layout.trace;
    std::sort(expected_trace.begin(), expected_trace.end());
    EXPECT_EQ(lines_of(trace), expected_trace);
    EXPECT_EQ(rows(conn, bookmarks_sql), bookmarks_before);
    // The outer join keeps tags whose space_id is NULL; an inner join would hide them.
    EXPECT_EQ(rows(conn,
                   "SELECT COALESCE(s.name, '-') || '|' || t.name FROM tags t "
                   "LEFT JOIN spaces s ON s.id = t.space_id ORDER BY 1"),
              layout.tags);
    EXPECT_EQ(rows(conn,
                   "SELECT bt.bookmark_id || '|' || t.name FROM bookmark_tags bt "
                   "JOIN tags t ON t.id = bt.tag_id ORDER BY 1"),
              layout.links);
    // Bookmarks from layouts without spaces must have been given one, and the added favourite
    // column must start at 0.
    EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE space_id IS NULL OR is_favorite != 0"), 0);
    EXPECT_TRUE(rows(conn, "SELECT * FROM pragma_foreign_key_check").empty());
    // The default space is seeded when the layout had none, and a layout that brought its own must
    // not get a second.
    EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM spaces WHERE is_default = 1"), 1);

    // A second run finds every step done and changes nothing.
    auto before = dump(conn);
    auto version = conn.query_scalar<int>("PRAGMA schema_version");
    // The counter is read after the dump and just before the second run, so any difference comes
    // from init_schema.
    auto changes = sqlite3_total_changes(conn.raw());
    ::testing::internal::CaptureStderr();
    auto second = init_schema(conn);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(second.ok()) << second.error().what();
    EXPECT_EQ(dump(conn), before);
    EXPECT_EQ(conn.query_scalar<int>("PRAGMA schema_version"), version);
    // SQLite counts each row inserted, updated or deleted on this connection, so this catches a
    // row rewritten with equal values, which the two dumps cannot show.
    EXPECT_EQ(sqlite3_total_changes(conn.raw()), changes);
  }
}

// Both bookmarks carry "a", so their four entries make three tags.
TEST(Migrations, LegacyTagsShareOneTimeAndTheSeededSpace) {
  sandbox::TempDir dir;
  Connection conn = open_keyed(dir / "tessaravine.db");
  conn.execute_batch(kLegacyBookmarks +
                     R"(INSERT INTO bookmarks (id, title, tags, created_at, updated_at) VALUES
                        ('b1', 'One', '["a", "b"]', 't', 't'), ('b2', 'Two', '["c", "a"]', 't', 't');)");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(init_schema(conn).ok());
  ::testing::internal::GetCapturedStderr();

  auto space = rows(conn, "SELECT id, created_at, updated_at FROM spaces");
  // The subqueries below take the id from spaces without a condition, which is clear only while
  // there is a single row.
  ASSERT_EQ(space.size(), 1u);
  // One distinct time shows that the import gives all its tags the same timestamp.
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(DISTINCT created_at) FROM tags"), 1);
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM tags"), 3);
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE space_id = (SELECT id FROM spaces)"), 2);
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM tags WHERE space_id = (SELECT id FROM spaces)"), 3);
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM spaces WHERE created_at = updated_at"), 1);
}

TEST(Migrations, AFailingStepRollsBackAndFailsInit) {
  // A tags table that already has a space column but no spaces table:
  // adding the column again fails inside the spaces step.
  sandbox::TempDir dir;
  Connection conn = open_keyed(dir / "tessaravine.db");
  conn.execute_batch(kLegacyBookmarks + kNewColumns + "ALTER TABLE bookmarks DROP COLUMN tags;" +
                     "CREATE TABLE tags (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, color TEXT, "
                     "created_at TEXT NOT NULL, space_id TEXT);" +
                     kBookmarkTags +
                     "INSERT INTO bookmarks (id, title, created_at, updated_at) VALUES ('b1', 'One', 't', 't');");
  auto result = init_schema(conn);
  ASSERT_FALSE(result.ok());
  EXPECT_STREQ(result.error().what(), "duplicate column name: space_id");
  // An open transaction here would make later statements on this connection part of the failed
  // step.
  EXPECT_FALSE(conn.in_transaction());
  // SQLite rolls back schema changes as well as rows, so neither the spaces table nor the new
  // bookmarks column may remain.
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'spaces'"), 0);
  EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM pragma_table_info('bookmarks') WHERE name = 'space_id'"), 0);
}

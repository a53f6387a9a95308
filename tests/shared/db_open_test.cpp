/*
 * Opens encrypted SQLite files in a temporary folder and checks what the open and the schema step
 * leave on disk. A connection is opened and keyed first and init_schema runs on it second; a wrong
 * key shows up in that second step, while an unusable path already fails the first. Several tests
 * close a connection by ending its scope and then look at the same file again, as raw bytes or
 * through a new connection, to tell what is stored in the file from what belongs to one
 * connection.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "shared/db/db_key.h"
#include "tests/support/db_helpers.h"
#include "tests/support/sandbox.h"

using namespace tessaravine;
using namespace tv_test;
namespace fs = std::filesystem;
namespace sandbox = tessaravine::testing;

using sandbox::mode_of;

// The inner scope matters: the -wal file is checked while the connection is open, and the main
// file is read after it has closed, when SQLite has moved the logged pages into it.
TEST(OpenDb, NewFileIsEncryptedPrivateAndComplete) {
  sandbox::TempDir dir;
  const fs::path file = dir / "tessaravine.db";
  {
    Connection conn = open_keyed(file);
    ASSERT_TRUE(init_schema(conn).ok());
    EXPECT_EQ(conn.query_scalar<int>("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(conn.query_scalar<std::string>("PRAGMA journal_mode"), "wal");
    // The comparison is exact and in byte order, so a new table must be added here in its sorted
    // place: bookmark_tags comes before bookmarks because '_' sorts below 's'.
    EXPECT_EQ(rows(conn, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              (std::vector<std::string>{"bookmark_search", "bookmark_search_config", "bookmark_search_data",
                                        "bookmark_search_docsize", "bookmark_search_idx", "bookmark_search_pending",
                                        "bookmark_search_state", "bookmark_tags", "bookmarks", "spaces", "tags"}));
    // The name filter leaves out the sqlite_autoindex_ entries that SQLite makes itself for
    // primary keys and unique constraints.
    EXPECT_EQ(rows(conn, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name"),
              (std::vector<std::string>{"idx_bookmark_tags_bookmark_id", "idx_bookmark_tags_tag_id",
                                        "idx_bookmarks_chrome_id", "idx_bookmarks_created_at",
                                        "idx_bookmarks_favorite_bookmarks", "idx_bookmarks_folders",
                                        "idx_bookmarks_is_favorite", "idx_bookmarks_parent_id",
                                        "idx_bookmarks_sort_order", "idx_bookmarks_space_id", "idx_bookmarks_url",
                                        "idx_spaces_name", "idx_tags_name_space", "idx_tags_space_id"}));
    EXPECT_EQ(conn.query_scalar<int>("SELECT COUNT(*) FROM pragma_table_info('bookmarks') WHERE name = 'tags'"), 0);
    // The last column is a comparison, so the final 1 means that both timestamps of the seeded
    // space are equal without fixing their value.
    auto spaces = rows(conn, "SELECT name, icon, color, is_default, sort_order, created_at = updated_at FROM spaces");
    EXPECT_EQ(spaces, (std::vector<std::string>{"Default|\xF0\x9F\x93\x9A|#3B82F6|1|0|1"}));
    // This row is written through the log, and it is the one that the second connection counts at
    // the end.
    conn.execute("INSERT INTO bookmarks (id, title, created_at, updated_at) VALUES ('b', 't', 'x', 'x')");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(fs::path(file.string() + "-wal")), 0600u);
  }

  std::string head = sandbox::read_file(file).substr(0, 16);
  // A short or empty file would also differ from the plain header, so the length is checked first.
  EXPECT_EQ(head.size(), 16u);
  // The length 16 is given because the header's last byte is a nul, which the constructor would
  // otherwise stop at.
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));

  // Any SQLCipher 4 engine opens it with the key statement alone.
  Connection plain = Connection::open(file.string());
  std::string key_statement = "PRAGMA key = '" + std::string(db::database_key()) + "'";
  plain.execute_batch(key_statement);
  EXPECT_EQ(plain.query_scalar<int>("SELECT COUNT(*) FROM bookmarks"), 1);
}

TEST(OpenDb, SecondInitChangesNothing) {
  sandbox::TempDir dir;
  Connection conn = open_keyed(dir / "tessaravine.db");
  ASSERT_TRUE(init_schema(conn).ok());
  auto before = rows(conn, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  // SQLite raises schema_version on each schema change, so this catches an object that is dropped
  // and created again with the same text, which the comparison of sqlite_master would miss.
  auto version = conn.query_scalar<int>("PRAGMA schema_version");
  auto space = rows(conn, "SELECT * FROM spaces");
  ASSERT_TRUE(init_schema(conn).ok());
  EXPECT_EQ(rows(conn, "SELECT type, name, sql FROM sqlite_master ORDER BY name"), before);
  EXPECT_EQ(conn.query_scalar<int>("PRAGMA schema_version"), version);
  EXPECT_EQ(rows(conn, "SELECT * FROM spaces"), space);
}

TEST(OpenDb, ForeignKeysCascadeOnlyAfterInit) {
  sandbox::TempDir dir;
  const fs::path file = dir / "tessaravine.db";
  // The space comes before the rows that refer to it, because this also runs with foreign keys on.
  // It adds two bookmarks, one tag and one link.
  const char* fill =
      "INSERT INTO spaces (id, name, created_at, updated_at) VALUES ('s2', 'Work', 't', 't');"
      "INSERT INTO bookmarks (id, parent_id, title, is_folder, created_at, updated_at, space_id) VALUES"
      " ('f', NULL, 'folder', 1, 't', 't', 's2'), ('c', 'f', 'child', 0, 't', 't', 's2');"
      "INSERT INTO tags (id, name, created_at, space_id) VALUES ('t', 'tag', 't', 's2');"
      "INSERT INTO bookmark_tags (bookmark_id, tag_id) VALUES ('c', 't');";
  // Spaces are left out of the sum, so a full cascade gives 0 and no cascade gives 2 + 1 + 1 = 4.
  const char* count =
      "SELECT (SELECT COUNT(*) FROM bookmarks) + (SELECT COUNT(*) FROM tags) + "
      "(SELECT COUNT(*) FROM bookmark_tags)";
  {
    Connection conn = open_keyed(file);
    ASSERT_TRUE(init_schema(conn).ok());
    conn.execute_batch(fill);
    conn.execute("DELETE FROM spaces WHERE id = 's2'");
    EXPECT_EQ(conn.query_scalar<int>(count), 0);
    // The same ids can be inserted again because the cascade removed them all; a leftover row
    // would break a primary key.
    conn.execute_batch(fill);
  }
  // The foreign_keys setting belongs to a connection and is not stored in the file, so the earlier
  // init_schema has no effect here.
  Connection bare = open_keyed(file);  // keyed only: foreign keys off
  bare.execute("DELETE FROM spaces WHERE id = 's2'");
  EXPECT_EQ(bare.query_scalar<int>(count), 4);
}

TEST(OpenDb, FilesThatAreNotDatabasesOfThisKeyFailUnchanged) {
  sandbox::TempDir dir;
  const fs::path other_key = dir / "other.db";
  {
    Connection conn = Connection::open(other_key.string());
    conn.execute_batch("PRAGMA key = 'another key'; CREATE TABLE t (x); INSERT INTO t VALUES (1);");
  }
  const fs::path text = dir / "notes.db";
  // SQLite takes an empty file for a new database, so this one needs content to be refused.
  sandbox::write_file(text, std::string(8192, 'x'));

  for (const fs::path& file : {other_key, text}) {
    const std::string bytes = sandbox::read_file(file);
    auto conn = open_encrypted_db(file);
    ASSERT_TRUE(conn.ok()) << conn.error().what();  // the key statement does not check the key
    // This is where the file's content is first needed, so both a wrong key and plain text are
    // reported here.
    auto result = init_schema(*conn);
    ASSERT_FALSE(result.ok()) << file;
    EXPECT_STREQ(result.error().what(), "file is not a database");
    // Closing comes before the comparison so that a write made on close would be noticed too.
    conn->close();
    EXPECT_EQ(sandbox::read_file(file), bytes) << file;
  }
}

TEST(OpenDb, UnusablePathsReportTheEngineError) {
  sandbox::TempDir dir;
  sandbox::write_file(dir / "plain-file", "x");
  // The nul case passes its length, 11, because a plain literal would end after "bad" and name a
  // valid path.
  struct Case {
    fs::path path;
    const char* message;
  } cases[] = {
      {dir / "missing" / "tessaravine.db", "unable to open database file"},
      {dir / "plain-file" / "tessaravine.db", "unable to open database file"},
      {dir.path(), "unable to open database file"},
      {fs::path(std::string("bad\0name.db", 11)), "nul byte found in provided data"},
      {dir / "\xff\xfe.db", "Could not convert path to UTF-8"},
  };
  for (const auto& c : cases) {
    auto conn = open_encrypted_db(c.path);
    ASSERT_FALSE(conn.ok()) << c.path;
    EXPECT_STREQ(conn.error().what(), c.message) << c.path;
  }
  // A failed open must not create the missing parent folder or a file under the refused name.
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_FALSE(fs::exists(dir / "\xff\xfe.db"));
}

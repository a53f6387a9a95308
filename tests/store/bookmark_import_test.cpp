/*
 * Writes rows through ImportWriter into the fixture's database and checks the two helpers that
 * speed up a large import. One moves the checkpoint of a big commit off the writing connection;
 * the other drops indexes inside the transaction and builds them again before the commit. Both are
 * scope objects whose calls must keep their place around BEGIN and COMMIT, and both tests end with
 * an integrity check, since a fast import must leave the same database as a slow one.
 */
#include "shared/db/bookmark_import.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "shared/util/ids.h"
#include "shared/util/time.h"
#include "tests/store/store_fixture.h"

namespace tessaravine::testing {
namespace {

using ImportStoreTest = StoreTest;

// A commit past the connection's checkpoint threshold is copied into the
// database file by a connection of its own while this one goes on writing;
// the connection's threshold is back once the scope ends.
TEST_F(ImportStoreTest, LargeCommitIsCheckpointedInTheBackground) {
  // Twenty pages is far less than the 3000 rows below take, so their commit is sure to pass the
  // threshold; the value is also easy to recognise when it is read back after the scope.
  conn().execute_batch("PRAGMA wal_autocheckpoint = 20");
  const auto file = dir().path() / "tessaravine.db";
  std::int64_t committed_bytes = 0;
  {
    db::DeferredCheckpoint checkpoint(conn());
    db::ImportWriter writer(conn());
    db::LogWriteBehind log(conn());
    conn().execute_batch("BEGIN");
    const std::string now = current_timestamp();
    for (int i = 0; i < 3000; ++i) {
      const std::string id = generate_id();
      const std::string url = fmt::format("https://e.example/{}", i);
      ASSERT_TRUE(writer.insert({.id = id, .title = "t", .url = url, .now = now, .space_id = space()}).ok());
      // Nudges six times, at rows 0, 500 and so on up to 2500, while the transaction is still
      // open.
      if (i % 500 == 0) log.nudge();
    }
    conn().execute_batch("COMMIT");
    // The cipher answers the page size as text.
    committed_bytes = scalar<std::int64_t>("PRAGMA page_count") * std::stoll(scalar<std::string>("PRAGMA page_size"));
    // Called only after COMMIT, because a checkpoint can copy only committed pages. The add that
    // follows then writes while the copy may still be running.
    checkpoint.committed();
    add("written beside the checkpoint");
  }
  EXPECT_EQ(scalar<int>("PRAGMA wal_autocheckpoint"), 20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Pages reach the main file only when a checkpoint copies them out of the write-ahead log, so
  // the file's growth shows the background work. The size was taken before the extra row, which
  // makes it a lower bound, and the deadline turns a missing checkpoint into a failure instead of
  // a hang.
  while (static_cast<std::int64_t>(std::filesystem::file_size(file)) < committed_bytes &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(static_cast<std::int64_t>(std::filesystem::file_size(file)), committed_bytes);
  EXPECT_EQ(scalar<std::string>("PRAGMA integrity_check"), "ok");
  // The 3000 imported rows and the one added after the commit.
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks"), 3001);
}

// A large import into a smaller collection builds the indexes every row
// enters once after its rows: the same indexes, used by look-ups; a
// rolled-back import keeps them; an import smaller than the collection never
// drops them.
TEST_F(ImportStoreTest, LargeImportBuildsTheIndexesAfterItsRows) {
  // Indexes that SQLite makes itself for key constraints have a null sql and are left out. Sorting
  // by name makes the text independent of the order in which the indexes are rebuilt.
  const std::string schema_sql =
      "SELECT group_concat(name || ': ' || sql, '; ') FROM (SELECT name, sql FROM sqlite_master "
      "WHERE type = 'index' AND tbl_name = 'bookmarks' AND sql IS NOT NULL ORDER BY name)";
  const std::string indexes = scalar<std::string>(schema_sql);
  auto plan = [&](const std::string& query) {
    auto stmt = conn().prepare("EXPLAIN QUERY PLAN " + query);
    std::string details;
    while (stmt.step()) details += stmt.row().get<std::string>(3);
    return details;
  };
  // One row under the minimum leaves the indexes alone.
  EXPECT_FALSE(db::DeferredIndexes(conn(), db::DeferredIndexes::kMinRows - 1).deferred());

  conn().execute_batch("BEGIN");
  {
    db::DeferredIndexes deferred(conn(), db::DeferredIndexes::kMinRows);
    ASSERT_TRUE(deferred.deferred());
    EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_bookmarks_url', "
                          "'idx_bookmarks_parent_id', 'idx_bookmarks_created_at')"),
              0);
    db::ImportWriter writer(conn());
    const std::string now = current_timestamp();
    for (int i = 0; i < 3; ++i) {
      const std::string id = generate_id();
      const std::string url = fmt::format("https://e.example/{}", i);
      ASSERT_TRUE(writer.insert({.id = id, .title = "t", .url = url, .now = now, .space_id = space()}).ok());
    }
    // The rebuild comes before COMMIT, so the rows and their indexes become visible to other
    // connections together.
    deferred.rebuild();
  }
  conn().execute_batch("COMMIT");
  EXPECT_EQ(scalar<std::string>(schema_sql), indexes);
  EXPECT_NE(plan("SELECT id FROM bookmarks WHERE url = 'https://e.example/1'").find("idx_bookmarks_url"),
            std::string::npos);
  EXPECT_NE(plan("SELECT id FROM bookmarks WHERE parent_id = 'p' ORDER BY sort_order").find("idx_bookmarks_sort_order"),
            std::string::npos);

  conn().execute_batch("BEGIN");
  // The temporary is gone at the end of this statement without a rebuild. ROLLBACK alone must
  // bring the indexes back, as dropping them is part of the transaction.
  EXPECT_TRUE(db::DeferredIndexes(conn(), db::DeferredIndexes::kMinRows).deferred());
  conn().execute_batch("ROLLBACK");
  EXPECT_EQ(scalar<std::string>(schema_sql), indexes);

  // The table holds just four rows now, but its highest rowid is above kMinRows, and that must be
  // enough for the collection to count as larger than the import.
  conn().execute(
      "INSERT INTO bookmarks (rowid, id, title, created_at, updated_at, space_id) VALUES (?1, 'high', 't', '', '', ?2)",
      static_cast<std::int64_t>(db::DeferredIndexes::kMinRows) + 1, space());
  EXPECT_FALSE(db::DeferredIndexes(conn(), db::DeferredIndexes::kMinRows).deferred());
  EXPECT_EQ(scalar<std::string>(schema_sql), indexes);
  EXPECT_EQ(scalar<std::string>("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace tessaravine::testing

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
      if (i % 500 == 0) log.nudge();
    }
    conn().execute_batch("COMMIT");
    // The cipher answers the page size as text.
    committed_bytes = scalar<std::int64_t>("PRAGMA page_count") * std::stoll(scalar<std::string>("PRAGMA page_size"));
    checkpoint.committed();
    add("written beside the checkpoint");
  }
  EXPECT_EQ(scalar<int>("PRAGMA wal_autocheckpoint"), 20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (static_cast<std::int64_t>(std::filesystem::file_size(file)) < committed_bytes &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(static_cast<std::int64_t>(std::filesystem::file_size(file)), committed_bytes);
  EXPECT_EQ(scalar<std::string>("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks"), 3001);
}

// A large import into a smaller collection builds the URL index once after
// its rows: the same index, used by look-ups by URL; a rolled-back import
// keeps it; an import smaller than the collection never drops it.
TEST_F(ImportStoreTest, LargeImportBuildsTheUrlIndexAfterItsRows) {
  const std::string index_sql = "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_bookmarks_url'";
  const std::string definition = scalar<std::string>("SELECT sql FROM sqlite_master WHERE name = 'idx_bookmarks_url'");
  auto url_lookup_plan = [&] {
    auto plan = conn().prepare("EXPLAIN QUERY PLAN SELECT id FROM bookmarks WHERE url = 'https://e.example/1'");
    std::string details;
    while (plan.step()) details += plan.row().get<std::string>(3);
    return details;
  };
  EXPECT_FALSE(db::DeferredUrlIndex(conn(), db::DeferredUrlIndex::kMinRows - 1).deferred());

  conn().execute_batch("BEGIN");
  {
    db::DeferredUrlIndex url_index(conn(), db::DeferredUrlIndex::kMinRows);
    ASSERT_TRUE(url_index.deferred());
    EXPECT_EQ(scalar<int>(index_sql), 0);
    db::ImportWriter writer(conn());
    const std::string now = current_timestamp();
    for (int i = 0; i < 3; ++i) {
      const std::string id = generate_id();
      const std::string url = fmt::format("https://e.example/{}", i);
      ASSERT_TRUE(writer.insert({.id = id, .title = "t", .url = url, .now = now, .space_id = space()}).ok());
    }
    url_index.rebuild();
  }
  conn().execute_batch("COMMIT");
  EXPECT_EQ(scalar<std::string>("SELECT sql FROM sqlite_master WHERE name = 'idx_bookmarks_url'"), definition);
  EXPECT_NE(url_lookup_plan().find("idx_bookmarks_url"), std::string::npos);

  conn().execute_batch("BEGIN");
  EXPECT_TRUE(db::DeferredUrlIndex(conn(), db::DeferredUrlIndex::kMinRows).deferred());
  conn().execute_batch("ROLLBACK");
  EXPECT_EQ(scalar<int>(index_sql), 1);

  conn().execute(
      "INSERT INTO bookmarks (rowid, id, title, created_at, updated_at, space_id) VALUES (?1, 'high', 't', '', '', ?2)",
      static_cast<std::int64_t>(db::DeferredUrlIndex::kMinRows) + 1, space());
  EXPECT_FALSE(db::DeferredUrlIndex(conn(), db::DeferredUrlIndex::kMinRows).deferred());
  EXPECT_EQ(scalar<int>(index_sql), 1);
  EXPECT_EQ(scalar<std::string>("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace tessaravine::testing

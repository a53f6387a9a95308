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

}  // namespace
}  // namespace tessaravine::testing

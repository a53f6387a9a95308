// An import killed part way leaves a sound database holding none or all of
// the file's items.

#include <gtest/gtest.h>

#include <fstream>

#include "shared/db/open.h"
#include "tests/support/command_bridge_client.h"
#include "tests/support/sandbox.h"

namespace tessaravine::testing {
namespace {

using nlohmann::json;

// 30,000 bookmarks in 300 folders.
constexpr int kFolders = 300;
constexpr int kPerFolder = 100;
// Each folder is a row too, so a folder adds 101 rows and the whole file 300 * 101 = 30300, the
// count a finished import must show.
constexpr int kItems = kFolders * (kPerFolder + 1);

std::string large_file() {
  std::string text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
  for (int f = 0; f < kFolders; ++f) {
    text += "    <DT><H3 ADD_DATE=\"1700000000\">Folder " + std::to_string(f) + "</H3>\n    <DL><p>\n";
    for (int b = 0; b < kPerFolder; ++b) {
      text += "        <DT><A HREF=\"https://site" + std::to_string(b) + ".example/" + std::to_string(f) +
              "\" ADD_DATE=\"1700000001\">Bookmark " + std::to_string(f) + "." + std::to_string(b) + "</A>\n";
    }
    text += "    </DL><p>\n";
  }
  return text + "</DL><p>\n";
}

TEST(ImportKilled, LeavesNoneOrAllOfTheItems) {
  TempDir root;
  TempDir files;
  const auto path = files.path() / "large.html";
  std::ofstream(path, std::ios::binary) << large_file();

  // Killed after the parse, and at three points of the insertion.
  int killed_before_commit = 0;
  // The last two values are 10100 and 20200 rows of 30300. Every round reopens the same root, so a
  // later round also starts the app on the database an earlier kill left behind.
  for (int kill_at : {0, 50, kItems / 3, 2 * kItems / 3}) {
    SCOPED_TRACE("killed at " + std::to_string(kill_at));
    std::string space;
    {
      // The app lives in this inner block so that it is gone before the test opens the database
      // itself.
      BridgedApp app({.root = root.path()});
      auto created = app.client().call("create_space", {{"request", {{"name", "kill " + std::to_string(kill_at)}}}});
      ASSERT_TRUE(created.ok) << created.value_text;
      space = created.value["id"];
      app.client().take_events();
      // Sent without waiting for the reply, because the loop below has to watch progress while the
      // import is still running.
      app.client().send("import_bookmarks_from_file",
                        {{"filePath", path.string()}, {"options", json::object()}, {"spaceId", space}});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      auto reached = [&] {
        for (const auto& event : app.client().events()) {
          if (event.name != "import-progress") continue;
          const auto& p = event.payload;
          // For 0 the end of parsing is the signal. The other points compare the running count
          // with >=, so an event past the exact number also serves.
          if (kill_at == 0 && p["currentItem"] == "Parsing completed") return true;
          if (kill_at > 0 && p["stage"] == "importing" && p["current"].get<int>() >= kill_at) return true;
        }
        return false;
      };
      while (!reached() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Fails here if the deadline passed first, since a kill at an unknown point would prove
      // nothing.
      ASSERT_TRUE(reached());
      app.kill();
    }

    auto conn = open_encrypted_db(root.path() / "home/.local/share/com.tessaravine.app/tessaravine.db");
    ASSERT_TRUE(conn.ok());
    EXPECT_EQ(conn->query_scalar<std::string>("PRAGMA integrity_check"), "ok");
    // Counted by space, so rows from earlier rounds in the same database don't matter.
    auto rows = conn->query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks WHERE space_id = ?1", space);
    EXPECT_TRUE(rows == 0 || rows == kItems) << rows;
    if (rows == 0) ++killed_before_commit;
  }
  // The kills did land inside the transaction, not only after it.
  EXPECT_GT(killed_before_commit, 0);
}

}  // namespace
}  // namespace tessaravine::testing

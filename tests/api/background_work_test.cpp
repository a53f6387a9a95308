// The app's work in the background around requests: the idle trim, the text
// index taking in other writers' rows, and the write-ahead log cut back once
// the app is idle and at quit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "shared/db/open.h"
#include "shared/db/search.h"
#include "shared/util/allocator.h"
#include "tests/api/api_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/statement_steps.h"

namespace tessaravine::testing {
namespace {

using namespace std::chrono_literals;

class BackgroundWork : public ApiTest {
 protected:
  std::filesystem::path db_file() const { return data_dir() / "tessaravine.db"; }

  // `count` bookmarks of about a kilobyte each, in plain SQL on `conn`, as
  // the browser host or an import writes them.
  void write_rows(db::Connection& conn, int count, const std::string& title = "row") {
    conn.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO bookmarks (id, title, url, description, created_at, updated_at, space_id) "
        "SELECT lower(hex(randomblob(16))), ?2 || ' ' || i, 'https://example.com/' || i, hex(randomblob(500)), "
        "'2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z', ?3 FROM n",
        count, title, space());
  }

  std::int64_t rows_not_in_index() {
    return *db().with([](db::Connection& c) -> Result<std::int64_t> {
      return c.query_scalar<std::int64_t>(
          "SELECT (SELECT count(*) FROM bookmark_search_pending) + (SELECT count(*) FROM bookmarks "
          "WHERE rowid > (SELECT indexed_through FROM bookmark_search_state))");
    });
  }
};

// A long reply is still being written while the client has not read it:
// the request is in progress all that time, though its database work ended
// before.
TEST_F(BackgroundWork, TheIdleTrimNeverRunsWhileARequestIsInProgress) {
  (void)db().with([&](db::Connection& c) -> Result<void> {
    write_rows(c, 30000);  // a reply of some 40 MB, far more than the socket buffers hold
    return {};
  });
  std::atomic<int> runs{0};
  std::atomic<int> runs_in_request{0};
  std::atomic<bool> in_request{false};
  const auto release = add_idle_release([&] {
    ++runs;
    if (in_request) ++runs_in_request;
  });
  start_idle_trim(40ms);
  note_heap_use();
  // Once it has run, the trim runs again only after more work.
  ASSERT_TRUE(wait_until([&] { return runs > 0; }, 30s));

  in_request = true;
  HttpConnection client(port());
  Request request{"GET", "/api/bookmarks/search?query=row&limit=-1"};
  request.headers["X-API-Token"] = kTestToken;
  ASSERT_TRUE(client.send_all(serialize(request, port())));
  // Its database work and text are done once the reply starts coming; the
  // rest waits for this reader through many quiet spells of the trim.
  ASSERT_TRUE(client.answer_started(60s));
  std::this_thread::sleep_for(400ms);
  in_request = false;
  auto reply = client.read_response();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_GT(reply->body.size(), 30'000'000u);
  EXPECT_TRUE(wait_until([&] { return runs > 1; }, 30s));  // and after it, it does
  EXPECT_EQ(runs_in_request, 0);

  remove_idle_release(release);
  start_idle_trim();
}

// The browser host writes through a connection of its own, and this
// process through its own: both kinds of rows are taken into the index soon
// after, with no request to prompt it, and a search then reads the index,
// not the new rows.
TEST_F(BackgroundWork, RowsOfEveryWriterAreTakenIntoTheIndexSoon) {
  auto host = open_encrypted_db(db_file());
  ASSERT_TRUE(host.ok());
  write_rows(*host, 5000);
  host->execute(
      "INSERT INTO bookmarks (id, title, created_at, updated_at, space_id) "
      "VALUES ('host-wombat', 'wombat facts', '2030-01-01T00:00:00Z', '2030-01-01T00:00:00Z', ?1)",
      space());
  ASSERT_TRUE(wait_until([&] { return rows_not_in_index() == 0; }, 60s));
  add("in-process wombat");
  (void)db().with([&](db::Connection& c) -> Result<void> {
    write_rows(c, 3000, "more");
    return {};
  });
  ASSERT_TRUE(wait_until([&] { return rows_not_in_index() == 0; }, 60s));

  (void)db().with([&](db::Connection& c) -> Result<void> {
    std::vector<std::string> titles;
    const auto steps = steps_of(c, [&] {
      auto found = db::search_bookmarks(c, {.space_id = space(), .query = "WOMBAT", .limit = -1});
      ASSERT_TRUE(found.ok());
      for (const auto& b : *found) titles.push_back(b.title);
    });
    EXPECT_EQ(titles, (std::vector<std::string>{"wombat facts", "in-process wombat"}));
    EXPECT_LT(steps, 3000);  // a scan of the new rows alone takes more
    return {};
  });
}

// A large write (an import, a restore, an organisation) leaves a log as
// large as itself; the idle app empties it, and so does a quit.
TEST_F(BackgroundWork, TheLogIsCutBackOnceIdleAndAtQuit) {
  (void)db().with([&](db::Connection& c) -> Result<void> {
    write_rows(c, 2000);
    return {};
  });
  // Icons are no text the index reads: nothing follows these writes.
  auto large_write = [&] {
    (void)db().with([&](db::Connection& c) -> Result<void> {
      c.execute("UPDATE bookmarks SET favicon = hex(randomblob(10000))");
      return {};
    });
  };
  // Read beside the app: a look through it would be work that keeps it busy.
  auto log = [&] {
    std::error_code missing;
    const auto size = std::filesystem::file_size(db_file().string() + "-wal", missing);
    return missing ? std::uintmax_t{0} : size;
  };
  {
    WorkInProgress busy;
    large_write();
    EXPECT_GT(log(), 20'000'000u);
  }
  EXPECT_TRUE(wait_until([&] { return log() <= 8'000'000u; }, 60s)) << log();

  WorkInProgress busy;  // no idle moment: only the quit cuts it back
  large_write();
  ASSERT_GT(log(), 20'000'000u);
  db().close();
  EXPECT_LE(log(), 8'000'000u);
  // Nothing was lost.
  auto reopened = open_encrypted_db(db_file());
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(reopened->query_scalar<std::int64_t>("SELECT count(*) FROM bookmarks WHERE length(favicon) = 20000"), 2000);
}

}  // namespace
}  // namespace tessaravine::testing

/*
 * Fills the page caches of two idle connections to different degrees, trims them to a shared
 * budget, and checks by size and by cache misses which pages were kept. The order of reads is
 * essential, since it decides which pages count as recent.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <vector>

#include "shared/db/page_cache.h"
#include "tests/support/db_helpers.h"
#include "tests/support/sandbox.h"

using namespace tessaravine;
using namespace tv_test;
namespace sandbox = tessaravine::testing;

namespace {

// The recursive query that fills the table repeats this number as a literal, so the two must
// change together.
constexpr int kRows = 2000;  // of 2 KB each: about 4 MB of pages

// The last argument resets SQLite's counter, so each call returns the misses since the previous
// one.
int cache_misses(Connection& conn) {
  int misses = 0, highest = 0;
  sqlite3_db_status(conn.raw(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1);
  return misses;
}

// The upper bound is exclusive, which is why callers pass kRows + 1 to include the last row.
void read_rows(Connection& conn, int from, int to) {
  (void)conn.query_scalar<std::int64_t>("SELECT sum(length(body)) FROM filler WHERE rowid >= ?1 AND rowid < ?2", from,
                                        to);
}

}  // namespace

TEST(PageCache, IdleConnectionsKeepTheirMostRecentPagesWithinTheBudget) {
  sandbox::TempDir dir;
  Connection writer = open_keyed(dir / "cache.db");
  writer.execute_batch(
      "CREATE TABLE filler (body BLOB);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
      "INSERT INTO filler SELECT randomblob(2000) FROM n;");
  Connection whole = open_keyed(dir / "cache.db");
  Connection half = open_keyed(dir / "cache.db");
  // A negative size is in KiB, so this allows 64 MiB and no page is pushed out by the reads.
  for (Connection* conn : {&whole, &half}) conn->execute_batch("PRAGMA cache_size = -65536");
  read_rows(whole, 0, kRows + 1);
  read_rows(half, 0, kRows / 2 + 1);
  std::vector<Connection*> both{&whole, &half};
  const std::int64_t whole_before = db::cached_bytes(whole), half_before = db::cached_bytes(half);
  // More than 3 MiB cached shows that the reads really filled the cache.
  ASSERT_GT(whole_before, 3 << 20);

  // Within the budget between them: nothing goes.
  db::keep_recent_pages(both, whole_before + half_before);
  EXPECT_EQ(db::cached_bytes(whole), whole_before);
  EXPECT_EQ(db::cached_bytes(half), half_before);

  // Over it: each keeps its share, the pages it read last among them.
  const std::int64_t budget = (whole_before + half_before) / 3;
  db::keep_recent_pages(both, budget);
  EXPECT_LE(db::cached_bytes(whole) + db::cached_bytes(half), budget * 21 / 20);  // (and the caches' own tables)
  EXPECT_GT(db::cached_bytes(whole), db::cached_bytes(half));
  // The bound is low on purpose: it shows that the smaller cache was not emptied for the larger
  // one.
  EXPECT_GT(db::cached_bytes(half), budget / 6);
  (void)cache_misses(whole);
  read_rows(whole, kRows - kRows / 10, kRows + 1);
  EXPECT_EQ(cache_misses(whole), 0);
  // These rows were read first, so their pages should have gone; the check above also reset the
  // counter.
  read_rows(whole, 0, kRows / 10);
  EXPECT_GT(cache_misses(whole), 0);
  // The caches may fill again as before.
  EXPECT_EQ(whole.query_scalar<std::int64_t>("PRAGMA cache_size"),
            half.query_scalar<std::int64_t>("PRAGMA cache_size"));
}

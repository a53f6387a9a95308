// Opening an existing database the way both programs start (keyed open plus
// the schema checks) against a bare keyed open plus one read, in one run.
// The key derivation dominates both; the schema checks should add little.
// Target: ratio at most 1.2.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/config/database_files.h"
#include "bench/timing.h"
#include "shared/db/db_key.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "tests/support/folders.h"

using namespace tessaravine;
namespace fs = std::filesystem;
using bench::median;
using bench::time_ms;

int main(int argc, char** argv) {
  // Line buffering shows each line as it is finished, even when the output goes to a pipe or file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // atoi gives 0 for text that is no number, so "abc" and "-3" both run one round; the medians
  // need at least one sample.
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const tessaravine::testing::TempDir temp;
  const fs::path dir = temp.path();
  const fs::path file = tessaravine::database_path(dir);

  {
    // The enclosing block drops this setup connection before the timed rounds begin.
    auto conn = open_encrypted_db(file);
    if (!conn.ok() || !init_schema(*conn).ok()) {
      std::fprintf(stderr, "could not create the database\n");
      return 1;
    }
    for (int i = 0; i < 200; ++i)
      conn->execute("INSERT INTO bookmarks (id, title, url, created_at, updated_at) VALUES (?1, 'title', ?2, 't', 't')",
                    "id-" + std::to_string(i), "https://example.com/" + std::to_string(i));
  }

  // Built ahead of the rounds so its cost stays out of the bare figure. A quote inside an SQL
  // string is doubled: a key ab'c becomes 'ab''c'.
  const std::string key_statement = [] {
    std::string out = "PRAGMA key = '";
    for (char c : db::database_key()) {
      out += c;
      if (c == '\'') out += '\'';
    }
    return out + "';";
  }();

  std::vector<double> full, bare;
  bool failed = false;
  // Both sides alternate within a round, so a slow spell on the machine falls on both and distorts
  // the ratio less.
  for (int i = 0; i < rounds; ++i) {
    full.push_back(time_ms([&] {
      auto conn = open_encrypted_db(file);
      // The timed lambda returns nothing, so a failure is only noted here and stops the run after
      // the loop, before any figure is printed.
      if (!conn.ok() || !init_schema(*conn).ok()) failed = true;
    }));
    bare.push_back(time_ms([&] {
      db::Connection conn = db::Connection::open(file.string());
      // The key must be set before the query, the first statement here that reads the database's
      // content.
      conn.execute_batch(key_statement);
      conn.query_scalar<int>("SELECT COUNT(*) FROM bookmarks");
    }));
  }
  if (failed) {
    std::fprintf(stderr, "open_encrypted_db + init_schema failed\n");
    return 1;
  }

  double full_ms = median(full), bare_ms = median(bare);
  // With medians of 60 ms and 50 ms this is 1.2, still "ok"; a higher ratio changes the printed
  // word but not the exit status.
  double ratio = full_ms / bare_ms;
  std::printf("rounds: %d (medians)\n", rounds);
  std::printf("open_encrypted_db + init_schema: %.2f ms\n", full_ms);
  std::printf("bare keyed open + one read:      %.2f ms\n", bare_ms);
  std::printf("ratio: %.3f (target <= 1.2) %s\n", ratio, ratio <= 1.2 ? "ok" : "OVER TARGET");
  return 0;
}

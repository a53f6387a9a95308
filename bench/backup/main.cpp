// Backups of a 100,000-bookmark database: create_backup (the copy, the private
// file, the sync) against a bare VACUUM INTO of the same connection, and the
// listing of 50 backups against 50 bare keyed opens of the same files (key
// derivation dominates each open). Targets: ratios at most 1.5 and 1.2.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/backup/backup_files.h"
#include "bench/timing.h"
#include "shared/db/backup.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/spaces.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"
#include "tests/support/folders.h"

using namespace tessaravine;
namespace fs = std::filesystem;
using bench::median;
using bench::time_ms;

namespace {

void seed(db::Connection& conn, int bookmarks) {
  const std::string space = db::get_default_space(conn)->id;
  db::with_transaction(conn, "BEGIN", [&] {
    const std::string now = current_timestamp();
    db::Statement row = conn.prepare(
        "INSERT INTO bookmarks (id, parent_id, title, url, description, is_folder, sort_order, space_id, created_at, "
        "updated_at) VALUES (?1, NULL, ?2, ?3, ?4, 0, ?5, ?6, ?7, ?7)");
    for (int i = 0; i < bookmarks; ++i) {
      row.bind_all(generate_id(), fmt::format("Bookmark {}", i), fmt::format("https://example.com/page/{}", i),
                   std::string("A page worth keeping"), i, space, now)
          .execute();
      row.reset();
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int bookmarks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const tessaravine::testing::TempDir temp;
  const fs::path dir = temp.path();
  auto opened = open_encrypted_db(dir / "tessaravine.db");
  if (!opened.ok() || !init_schema(*opened).ok()) {
    std::fprintf(stderr, "could not create the database\n");
    return 1;
  }
  db::Connection conn = std::move(opened).value();
  seed(conn, bookmarks);
  std::printf("database: %d bookmarks, %.1f MB\n", bookmarks,
              static_cast<double>(fs::file_size(dir / "tessaravine.db")) / 1e6);

  // Alternating rounds, each into a fresh folder so the dated name is free.
  std::vector<double> bare, backup;
  for (int r = 0; r < rounds; ++r) {
    const fs::path a = dir / fmt::format("bare{}", r);
    fs::create_directories(a);
    bare.push_back(time_ms([&] { db::vacuum_into(conn, (a / "copy.db").string()); }));
    const fs::path b = dir / fmt::format("backup{}", r);
    backup.push_back(time_ms([&] {
      if (!app::backup::create_backup(conn, b, dir / "tessaravine.db").ok()) std::fprintf(stderr, "backup failed\n");
    }));
  }
  const double bare_ms = median(bare), backup_ms = median(backup);
  std::printf("bare VACUUM INTO: %.1f ms\ncreate_backup:    %.1f ms\nratio: %.2f (target <= 1.5)\n", bare_ms, backup_ms,
              backup_ms / bare_ms);

  // 50 backups in one folder.
  const fs::path many = dir / "many";
  fs::create_directories(many);
  const fs::path source = fs::directory_iterator(dir / "backup0")->path();
  std::vector<fs::path> files;
  for (int i = 0; i < 50; ++i) {
    files.push_back(many / app::backup::backup_file_name(1700000000 + i * 3600));
    fs::copy_file(source, files.back());
  }
  std::vector<double> opens, listings;
  for (int r = 0; r < rounds; ++r) {
    opens.push_back(time_ms([&] {
      for (const auto& file : files) {
        auto c = open_encrypted_db_read_only(file);
        if (c.ok()) (void)db::count_bookmarks_without_folders(*c);
      }
    }));
    listings.push_back(time_ms([&] {
      auto listed = app::backup::list_backups(many);
      if (!listed.ok() || listed->size() != 50) std::fprintf(stderr, "listing failed\n");
    }));
  }
  const double open_ms = median(opens), list_ms = median(listings);
  std::printf("50 bare keyed opens with a count: %.1f ms\nlist_backups of 50: %.1f ms\nratio: %.2f (target <= 1.2)\n",
              open_ms, list_ms, list_ms / open_ms);
  conn.close();
  return 0;
}

// Backups of a 100,000-bookmark database: create_backup (the copy, the private
// file, the sync) against a bare VACUUM INTO of the same connection, and the
// listing of 50 backups against 50 bare keyed opens of the same files (key
// derivation dominates each open), a listing of the same folder once listed
// before, and "Backup Now" (backup, retention, stamp) with the 50 backups in
// the folder against a bare VACUUM INTO. Targets: create_backup and Backup
// Now at most 1.5 times the bare copy; a repeated listing of 50 within 500 ms.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "shared/config/database_files.h"
#include "app/backup/backup_files.h"
#include "app/backup/scheduler.h"
#include "app/commands/backup_commands.h"
#include "app/platform/fake/fake_platform.h"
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
  auto opened = open_encrypted_db(tessaravine::database_path(dir));
  if (!opened.ok() || !init_schema(*opened).ok()) {
    std::fprintf(stderr, "could not create the database\n");
    return 1;
  }
  db::Connection conn = std::move(opened).value();
  seed(conn, bookmarks);
  std::printf("database: %d bookmarks, %.1f MB\n", bookmarks,
              static_cast<double>(fs::file_size(tessaravine::database_path(dir))) / 1e6);

  // Alternating rounds, each into a fresh folder so the dated name is free.
  std::vector<double> bare, backup;
  for (int r = 0; r < rounds; ++r) {
    const fs::path a = dir / fmt::format("bare{}", r);
    fs::create_directories(a);
    bare.push_back(time_ms([&] { db::vacuum_into(conn, (a / "copy.db").string()); }));
    const fs::path b = dir / fmt::format("backup{}", r);
    backup.push_back(time_ms([&] {
      if (!app::backup::create_backup(conn, b, tessaravine::database_path(dir)).ok())
        std::fprintf(stderr, "backup failed\n");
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
  std::vector<double> opens, first_listings, listings;
  for (int r = 0; r < rounds; ++r) {
    opens.push_back(time_ms([&] {
      for (const auto& file : files) {
        auto c = open_encrypted_db_read_only(file);
        if (c.ok()) (void)db::count_bookmarks_without_folders(*c);
      }
    }));
  }
  // The first listing opens each file with the key; later ones remember the
  // files that did not change.
  first_listings.push_back(time_ms([&] { (void)app::backup::list_backups(many); }));
  for (int r = 0; r < rounds; ++r) {
    listings.push_back(time_ms([&] {
      auto listed = app::backup::list_backups(many);
      if (!listed.ok() || listed->size() != 50) std::fprintf(stderr, "listing failed\n");
    }));
  }
  const double open_ms = median(opens), first_ms = median(first_listings), list_ms = median(listings);
  std::printf(
      "50 bare keyed opens with a count: %.1f ms\nfirst list_backups of 50: %.1f ms\n"
      "list_backups of 50, listed before: %.1f ms (target <= 500 ms)\nratio to the bare opens: %.3f\n",
      open_ms, first_ms, list_ms, list_ms / open_ms);

  // The collection's stamp a restore request takes under the database lock,
  // and a start with a pending restore takes again.
  std::vector<double> stamps;
  for (int r = 0; r < rounds; ++r) stamps.push_back(time_ms([&] { (void)db::content_stamp(conn); }));
  std::printf("content stamp of the collection: %.1f ms\n", median(stamps));

  // "Backup Now" (the command: backup, retention over the 50, stamp) against
  // a bare VACUUM INTO, with the 50 backups in the folder.
  auto db = std::make_shared<app::DbState>(std::move(conn));
  app::platform::FakeEnv env;
  app::platform::FakeUi ui;
  boost::asio::io_context runtime;
  app::AppHandle handle(std::make_shared<app::AppCore>(env, ui, runtime));
  handle.set_data_dir(dir);
  app::backup::BackupScheduler scheduler(dir);
  if (!scheduler.update_config({false, many.string(), 24, 50, std::nullopt}).ok()) return 1;
  std::vector<double> bare_now, backup_now;
  for (int r = 0; r < rounds; ++r) {
    const fs::path a = dir / fmt::format("bare_now{}", r);
    fs::create_directories(a);
    bare_now.push_back(time_ms([&] {
      (void)db->with([&](db::Connection& c) -> Result<void> {
        db::vacuum_into(c, (a / "copy.db").string());
        return {};
      });
    }));
    // A new second, so the dated name is free.
    const auto second = current_unix_seconds();
    while (current_unix_seconds() == second) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    backup_now.push_back(time_ms([&] {
      if (!app::commands::create_backup_now(handle, *db, scheduler).ok()) std::fprintf(stderr, "backup now failed\n");
    }));
  }
  const double bare_now_ms = median(bare_now), now_ms = median(backup_now);
  std::printf(
      "bare VACUUM INTO: %.1f ms\nBackup Now with 50 backups in the folder: %.1f ms\nratio: %.2f (target <= 1.5)\n",
      bare_now_ms, now_ms, now_ms / bare_now_ms);
  return 0;
}

// Applying an AI organisation on a large space: 10,000 bookmarks sorted into
// 300 new folders (30 top-level folders with 9 sub-folders each) by one
// two-phase apply, against the floor of the same number of bare moves (one
// prepared UPDATE per bookmark into folders that already exist) in one
// transaction. Target: the apply takes at most 2x the floor.
//
// Usage: bench_ai_apply [bookmarks]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/commands/ai_organize_apply.h"
#include "shared/config/data_dir.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/spaces.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"

namespace fs = std::filesystem;
using namespace tessaravine;

namespace {

constexpr int kTopFolders = 30;
constexpr int kSubFolders = 9;
constexpr int kRuns = 3;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_ai_apply: %s\n", what.c_str());
  std::exit(1);
}

db::Connection open_db(const fs::path& path) {
  auto opened = open_encrypted_db(path);
  if (!opened) fail(fmt::format("open: {}", opened.error().what()));
  return std::move(opened).value();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The proposal: every folder path, and bookmark i assigned to path i % 300.
TwoPhaseOrganizeResult proposal(const std::vector<std::string>& ids, std::vector<std::string>& paths) {
  TwoPhaseOrganizeResult result;
  for (int t = 0; t < kTopFolders; ++t) {
    FolderStructure top{fmt::format("Category {}", t), {}};
    paths.push_back(top.name);
    for (int s = 0; s < kSubFolders; ++s) {
      top.children.push_back({fmt::format("Topic {}", s), {}});
      paths.push_back(top.name + "/" + top.children.back().name);
    }
    result.structure.push_back(std::move(top));
  }
  for (std::size_t i = 0; i < ids.size(); ++i) result.assignments.push_back({ids[i], paths[i % paths.size()]});
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int bookmarks = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const fs::path root = fs::temp_directory_path() / fmt::format("tv_bench_ai_apply_{}", generate_id());
  fs::create_directories(root);
  // Trace lines of the store go where the application writes them.
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  fs::create_directories(root / data_folder_name(false));

  // The seed: every bookmark at the top level of the default space.
  const fs::path seed = root / "seed.db";
  std::string space_id;
  std::vector<std::string> ids;
  {
    db::Connection conn = open_db(seed);
    if (auto ready = init_schema(conn); !ready) fail(ready.error().what());
    auto space = db::get_default_space(conn);
    if (!space) fail(space.error().display());
    space_id = space->id;
    const std::string now = current_timestamp();
    db::with_transaction(conn, "BEGIN", [&] {
      for (int i = 0; i < bookmarks; ++i) {
        ids.push_back(generate_id());
        conn.execute(
            "INSERT INTO bookmarks (id, parent_id, title, url, is_folder, sort_order, space_id, created_at, updated_at) "
            "VALUES (?1, NULL, ?2, ?3, 0, ?4, ?5, ?6, ?6)",
            ids.back(), fmt::format("Bookmark {}", i), fmt::format("https://site{}.example.com/page", i), i, space_id,
            now);
      }
    });
  }
  std::vector<std::string> paths;
  const TwoPhaseOrganizeResult result = proposal(ids, paths);

  double apply_best = 1e300;
  double floor_best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    // The apply, on a fresh copy of the seed.
    const fs::path apply_copy = root / fmt::format("apply{}.db", run);
    fs::copy_file(seed, apply_copy);
    {
      db::Connection conn = open_db(apply_copy);
      // The key is derived at the first read; that is the open's cost, not the apply's.
      conn.query_scalar<int>("SELECT COUNT(*) FROM bookmarks");
      auto start = std::chrono::steady_clock::now();
      auto applied = app::commands::apply_two_phase_result(conn, result, std::nullopt, space_id);
      apply_best = std::min(apply_best, seconds_since(start));
      if (!applied) fail(applied.error().display());
      if (applied->bookmarks_moved != bookmarks || applied->folders_created != static_cast<int>(paths.size())) {
        fail(fmt::format("applied {} folders and {} moves", applied->folders_created, applied->bookmarks_moved));
      }
    }

    // The floor: the folders exist already; one bare UPDATE per bookmark.
    const fs::path floor_copy = root / fmt::format("floor{}.db", run);
    fs::copy_file(seed, floor_copy);
    {
      db::Connection conn = open_db(floor_copy);
      std::vector<std::string> folder_ids;
      const std::string now = current_timestamp();
      for (std::size_t i = 0; i < paths.size(); ++i) {
        folder_ids.push_back(generate_id());
        conn.execute(
            "INSERT INTO bookmarks (id, parent_id, title, is_folder, sort_order, space_id, created_at, updated_at) "
            "VALUES (?1, NULL, ?2, 1, ?3, ?4, ?5, ?5)",
            folder_ids.back(), paths[i], static_cast<int>(i), space_id, now);
      }
      auto start = std::chrono::steady_clock::now();
      db::with_transaction(conn, "BEGIN", [&] {
        for (std::size_t i = 0; i < ids.size(); ++i) {
          conn.execute("UPDATE bookmarks SET parent_id = ?1, sort_order = ?2, updated_at = ?3 WHERE id = ?4",
                       folder_ids[i % folder_ids.size()], static_cast<int>(i / folder_ids.size()) + 1,
                       current_timestamp(), ids[i]);
        }
      });
      floor_best = std::min(floor_best, seconds_since(start));
    }
  }

  std::printf("bookmarks: %d, folders: %zu\n", bookmarks, paths.size());
  std::printf("apply (two-phase, folders created and moves, one transaction): %.1f ms\n", apply_best * 1000);
  std::printf("floor (bare moves in one transaction):                     %.1f ms\n", floor_best * 1000);
  std::printf("ratio apply / floor: %.2f (target <= 2.00)\n", apply_best / floor_best);
  fs::remove_all(root);
  return 0;
}

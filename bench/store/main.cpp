// The store on a large space: 100,000 bookmarks in 2,000 folders with 5 tags
// each. Creates them one operation per bookmark and, as the floor, with one
// prepared INSERT per table in one transaction; lists all bookmarks with
// their tags, as the listing route reads them (the tags on a second
// connection meanwhile), against a bare SELECT of the same rows (target: at
// most 3x),
// then prints the resident memory once idle (target: at most 120 MB within
// 10 s); and builds the folder paths of every row.
//
// Usage: bench_store [bookmarks] [folders]

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/idle_memory.h"
#include "shared/db/bookmark_reads.h"
#include "shared/db/bookmarks.h"
#include "shared/db/open.h"
#include "shared/db/sibling_order.h"
#include "shared/db/spaces.h"
#include "shared/db/tags.h"
#include "shared/util/allocator.h"
#include "tests/support/bulk_seed.h"

namespace fs = std::filesystem;
using namespace tessaravine;

namespace {

constexpr int kTagPool = 200;
constexpr int kTagsPerBookmark = 5;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of `runs` timings of `work`.
double best_of(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

// Minor page faults of the process so far.
long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_store: %s\n", what.c_str());
  std::exit(1);
}

template <class T>
T must(Result<T> result, const char* what) {
  if (!result) fail(fmt::format("{}: {}", what, result.error().display()));
  return std::move(result).value();
}

db::Connection open_helper(const fs::path& path) {
  auto opened = open_encrypted_db_read_only(path);
  if (!opened) fail(fmt::format("open: {}", opened.error().what()));
  db::Connection conn = std::move(opened).value();
  conn.execute_batch("PRAGMA cache_size = -131072");
  return conn;
}

std::vector<std::string> tags_of(int i) {
  std::vector<std::string> names;
  for (int k = 0; k < kTagsPerBookmark; ++k)
    names.push_back(fmt::format("tag-{:03}", (i + k * (kTagPool / kTagsPerBookmark)) % kTagPool));
  return names;
}

// A tenth of the folders sit at the top level; the rest are spread below them.
std::optional<int> folder_parent(int f, int folders) {
  int top = std::max(1, folders / 10);
  if (f < top) return std::nullopt;
  return f % top;
}

struct Layout {
  int bookmarks;
  int folders;
};

// Creates the space's rows the way the programs do: one store operation each.
void create_with_operations(db::Connection& conn, const std::string& space, const Layout& layout) {
  std::vector<std::string> folder_ids;
  for (int f = 0; f < layout.folders; ++f) {
    CreateBookmarkRequest r;
    r.title = fmt::format("Folder {}", f);
    r.is_folder = true;
    if (auto p = folder_parent(f, layout.folders)) r.parent_id = folder_ids[static_cast<std::size_t>(*p)];
    folder_ids.push_back(must(db::create_bookmark(conn, space, r), "create folder").id);
  }
  for (int i = 0; i < layout.bookmarks; ++i) {
    CreateBookmarkRequest r;
    r.title = fmt::format("Bookmark {}", i);
    r.url = fmt::format("https://example.com/page/{}", i);
    r.description = "A page worth keeping";
    r.parent_id = folder_ids[static_cast<std::size_t>(i % layout.folders)];
    r.tags = tags_of(i);
    must(db::create_bookmark(conn, space, r), "create bookmark");
  }
}

// The floor: the same rows with one prepared INSERT per table in one transaction.
void create_with_bulk_insert(db::Connection& conn, const std::string& space, const Layout& layout) {
  db::with_transaction(conn, "BEGIN", [&] {
    testing::BulkSeed seed(conn, space);
    std::vector<std::string> tag_ids;
    for (int t = 0; t < kTagPool; ++t) tag_ids.push_back(seed.tag(fmt::format("tag-{:03}", t)));
    std::vector<std::string> folder_ids;
    for (int f = 0; f < layout.folders; ++f) {
      testing::SeedRow folder{.title = fmt::format("Folder {}", f), .is_folder = true, .sort_order = f};
      if (auto p = folder_parent(f, layout.folders)) folder.parent_id = folder_ids[static_cast<std::size_t>(*p)];
      folder_ids.push_back(seed.add(folder));
    }
    std::vector<std::string> tags(kTagsPerBookmark);
    for (int i = 0; i < layout.bookmarks; ++i) {
      for (int k = 0; k < kTagsPerBookmark; ++k)
        tags[static_cast<std::size_t>(k)] =
            tag_ids[static_cast<std::size_t>((i + k * (kTagPool / kTagsPerBookmark)) % kTagPool)];
      seed.add({.parent_id = folder_ids[static_cast<std::size_t>(i % layout.folders)],
                .title = fmt::format("Bookmark {}", i),
                .url = fmt::format("https://example.com/page/{}", i),
                .description = "A page worth keeping",
                .sort_order = i / layout.folders},
               tags);
    }
  });
}

// The bare engine cost of reading the same rows: every column's value read
// straight from the engine, no records built.
std::size_t bare_select(db::Connection& conn, const std::string& space,
                        const char* sql = "SELECT * FROM bookmarks WHERE space_id = ?1") {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn.raw(), sql, -1, &stmt, nullptr) != SQLITE_OK) fail("prepare bare select");
  sqlite3_bind_text(stmt, 1, space.data(), static_cast<int>(space.size()), SQLITE_STATIC);
  std::size_t bytes = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER) {
        bytes += static_cast<std::size_t>(sqlite3_column_int64(stmt, c) & 1);
      } else if (sqlite3_column_text(stmt, c) != nullptr) {
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
      }
    }
  }
  sqlite3_finalize(stmt);
  return bytes;
}

// The rows the listing route reads, into records, without their tags.
std::vector<Bookmark> list_rows(db::Connection& conn, const std::string& space) {
  return must(db::list_bookmark_rows(conn, space, true), "rows");
}

// The rows with their tags as the listing route reads them: the tags on the
// second connection while the rows are read, each distinct tag once, each
// row's tags as references to it.
std::size_t list_all(db::Connection& conn, db::Connection& helper, const std::string& space, std::size_t* links) {
  std::vector<Bookmark> list;
  auto tags = db::list_bookmarks_with_tag_refs(conn, &helper, space, true, list);
  if (!tags) fail("tag refs: " + tags.error().display());
  *links = 0;
  for (std::size_t i = 0; i < list.size(); ++i) *links += tags->of(i).size();
  return list.size();
}

// The same with a copy of its tags in every record, as the store operation
// that returns whole records gives them.
std::size_t list_all_copied(db::Connection& conn, const std::string& space) {
  return must(db::list_bookmarks(conn, space, true), "list").size();
}

}  // namespace

int main(int argc, char** argv) {
  configure_allocator();  // as the application sets it
  start_idle_trim();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Layout layout{argc > 1 ? std::atoi(argv[1]) : 100000, argc > 2 ? std::atoi(argv[2]) : 2000};
  if (layout.bookmarks <= 0 || layout.folders <= 0) fail("usage: bench_store [bookmarks] [folders]");
  fs::path dir = fs::temp_directory_path() / fmt::format("bench_store_{}", ::getpid());
  fs::create_directories(dir);

  std::printf("space: %d bookmarks in %d folders, %d tags each\n", layout.bookmarks, layout.folders, kTagsPerBookmark);

  double floor = 0;
  {
    db::Connection conn = testing::open_seed_database(dir / "floor.db", "bench_store");
    std::string space = must(db::get_default_space(conn), "default space").id;
    auto start = std::chrono::steady_clock::now();
    create_with_bulk_insert(conn, space, layout);
    floor = seconds_since(start);
    std::printf("create, one prepared INSERT in one transaction: %.3f s\n", floor);
  }

  db::Connection conn = testing::open_seed_database(dir / "store.db", "bench_store");
  // The app's second connection, for the tags, as its database state keeps it.
  db::Connection helper = open_helper(dir / "store.db");
  // As the app's database state does: the idle app drops the pages the
  // listings brought into both connections' caches.
  std::uint64_t release = add_idle_release([&conn, &helper] {
    sqlite3_db_release_memory(conn.raw());
    sqlite3_db_release_memory(helper.raw());
  });
  std::string space = must(db::get_default_space(conn), "default space").id;
  auto start = std::chrono::steady_clock::now();
  create_with_operations(conn, space, layout);
  double created = seconds_since(start);
  std::printf("create, one store operation per row:            %.3f s (%.1fx the floor)\n", created, created / floor);

  std::size_t rows = 0;
  double bare = best_of(5, [&] { rows = bare_select(conn, space); });
  double bare_ordered = best_of(5, [&] {
    rows = bare_select(conn, space, "SELECT * FROM bookmarks WHERE space_id = ?1 ORDER BY created_at DESC, rowid DESC");
  });
  std::size_t listed = 0, links = 0;
  long faults_before = minor_faults();
  double listing = best_of(5, [&] { listed = list_all(conn, helper, space, &links); });
  long listing_faults = (minor_faults() - faults_before) / 5;
  double records = best_of(5, [&] { rows = list_rows(conn, space).size(); });
  double copied = best_of(5, [&] { rows = list_all_copied(conn, space); });
  std::printf("bare SELECT of the rows:                        %.3f s\n", bare);
  std::printf("  the same in the listed order (ORDER BY):      %.3f s\n", bare_ordered);
  std::printf("the rows read into records, without tags:       %.3f s\n", records);
  std::printf(
      "list all bookmarks with tags (%zu rows, %zu tags): %.3f s (%.2fx the bare SELECT, target <= 3x; %.2fx the records)\n",
      listed, links, listing, listing / bare, listing / records);
  std::printf("  with a copy of the tags in every record:      %.3f s (%.2fx the bare SELECT)\n", copied,
              copied / bare);
  // Building the records takes fresh memory from the system; where page
  // faults are dear (virtual machines) they can outweigh the reading.
  std::printf("  page faults per listing:                      %ld\n", listing_faults);
  (void)rows;
  note_heap_use();  // the listings above, as a request to the app marks them
  bench::print_idle_memory("memory after the large listings", 120);

  std::vector<std::string> ids =
      conn.query("SELECT id FROM bookmarks WHERE space_id = ?1", space).collect([](const db::Row& r) {
        return r.get<std::string>(0);
      });
  std::size_t steps = 0;
  double paths = best_of(3, [&] {
    auto built = must(db::get_bookmark_paths(conn, ids), "paths");
    steps = 0;
    for (const auto& [id, path] : built) steps += path.size();
  });
  std::printf("build all paths (%zu rows, %zu path entries):   %.3f s\n", ids.size(), steps, paths);

  remove_idle_release(release);
  conn.close();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

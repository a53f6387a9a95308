// Search on a large space: 100,000 bookmarks in 2,000 folders with 5 tags
// each, written as a browser export file and loaded into our store (one store
// operation per item) and, when the `buku` command is installed, into buku
// through its import of the same file. Then, for a selective word and a word
// with about 23,000 hits:
//   - our search through the HTTP API (all hits, and the default first page),
//     each on a fresh connection to the running app;
//   - `buku -s` for the same word, its process start included as a user pays
//     it, and the ratio (target: ours at least 10x faster);
//   - our search in process (the route's read of the rows and their tags,
//     without the reply) against the floor: a bare SELECT that reads the
//     space's rows once and matches title, URL and description.
// Last, the resident memory once idle and the first broad search after the
// idle app has given its memory back.
//
// Usage: bench_search [bookmarks] [folders]

#include <sqlite3.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/api/server.h"
#include "bench/http_get.h"
#include "bench/idle_memory.h"
#include "shared/db/bookmarks.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/search.h"
#include "shared/db/spaces.h"
#include "shared/util/allocator.h"
#include "shared/util/ids.h"

namespace fs = std::filesystem;
using namespace tessaravine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTagPool = 200;
constexpr int kTagsPerBookmark = 5;
// Neither word can come out of the generated vocabulary (it has no q or x).
constexpr const char* kBroadWord = "linux";      // in the title of ~23% of the bookmarks
constexpr const char* kSelectiveWord = "quokka";  // in a handful of descriptions
constexpr int kBroadPercent = 23;
constexpr int kSelectiveEvery = 8000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_search: %s\n", what.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double best_of(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

struct Item {
  std::string title;
  std::string url;
  std::string description;
  std::vector<std::string> tags;
  int folder = 0;
};

struct Data {
  std::vector<std::string> folder_titles;
  std::vector<std::optional<int>> folder_parent;  // index of the parent folder
  std::vector<Item> items;
};

class Words {
 public:
  explicit Words(std::uint64_t seed) : rng_(seed) {}
  std::string word() {
    static constexpr const char* kSyllables[] = {"ba", "ke", "mi", "no", "ru", "sa", "te", "vi", "lo", "da",
                                                 "fe", "go", "hu", "ja", "pe", "zo", "wi", "ne", "ci", "tu"};
    std::string out;
    int n = 2 + static_cast<int>(rng_() % 3);
    for (int i = 0; i < n; ++i) out += kSyllables[rng_() % std::size(kSyllables)];
    return out;
  }
  std::uint64_t next() { return rng_(); }

 private:
  std::mt19937_64 rng_;
};

Data generate(int bookmarks, int folders) {
  Words words(42);
  Data data;
  std::vector<std::string> tag_names;
  for (int t = 0; t < kTagPool; ++t) tag_names.push_back(words.word() + "-" + std::to_string(t));
  int top = std::max(1, folders / 10);
  for (int f = 0; f < folders; ++f) {
    data.folder_titles.push_back("Folder " + words.word());
    data.folder_parent.push_back(f < top ? std::nullopt : std::optional<int>(f % top));
  }
  for (int i = 0; i < bookmarks; ++i) {
    Item item;
    item.title = words.word() + " " + words.word() + " " + words.word();
    if (static_cast<int>(words.next() % 100) < kBroadPercent) item.title += std::string(" ") + kBroadWord;
    item.url = "https://www." + words.word() + ".com/" + words.word() + "/" + std::to_string(i);
    item.description = "Notes on " + words.word() + " and " + words.word();
    if (i % kSelectiveEvery == 7) item.description += std::string(" with a ") + kSelectiveWord;
    for (int k = 0; k < kTagsPerBookmark; ++k)
      item.tags.push_back(tag_names[static_cast<std::size_t>(i + k * (kTagPool / kTagsPerBookmark)) % kTagPool]);
    item.folder = i % folders;
    data.items.push_back(std::move(item));
  }
  return data;
}

// The browser export file: folders as headings, each bookmark with its tags
// and its description.
void write_export(const Data& data, const fs::path& path) {
  std::vector<std::vector<int>> child_folders(data.folder_titles.size());
  std::vector<int> top;
  for (std::size_t f = 0; f < data.folder_titles.size(); ++f) {
    if (auto p = data.folder_parent[f]) child_folders[static_cast<std::size_t>(*p)].push_back(static_cast<int>(f));
    else top.push_back(static_cast<int>(f));
  }
  std::vector<std::vector<int>> items_of(data.folder_titles.size());
  for (std::size_t i = 0; i < data.items.size(); ++i)
    items_of[static_cast<std::size_t>(data.items[i].folder)].push_back(static_cast<int>(i));

  std::ofstream out(path);
  out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
         "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
  std::function<void(int, int)> folder = [&](int f, int depth) {
    std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
    out << indent << "<DT><H3 ADD_DATE=\"1700000000\">" << data.folder_titles[static_cast<std::size_t>(f)] << "</H3>\n"
        << indent << "<DL><p>\n";
    for (int c : child_folders[static_cast<std::size_t>(f)]) folder(c, depth + 1);
    for (int i : items_of[static_cast<std::size_t>(f)]) {
      const Item& item = data.items[static_cast<std::size_t>(i)];
      std::string tags;
      for (const auto& t : item.tags) tags += (tags.empty() ? "" : ",") + t;
      out << indent << "    <DT><A HREF=\"" << item.url << "\" ADD_DATE=\"1700000000\" TAGS=\"" << tags << "\">"
          << item.title << "</A>\n"
          << indent << "    <DD>" << item.description << "\n";
    }
    out << indent << "</DL><p>\n";
  };
  for (int f : top) folder(f, 1);
  out << "</DL><p>\n";
}

// The same items in our store, one store operation each, in one transaction.
void load_store(db::Connection& conn, const std::string& space, const Data& data) {
  db::with_transaction(conn, "BEGIN", [&] {
    std::vector<std::string> folder_ids;
    for (std::size_t f = 0; f < data.folder_titles.size(); ++f) {
      CreateBookmarkRequest r;
      r.title = data.folder_titles[f];
      r.is_folder = true;
      if (auto p = data.folder_parent[f]) r.parent_id = folder_ids[static_cast<std::size_t>(*p)];
      auto created = db::create_bookmark(conn, space, r);
      if (!created) fail("create folder: " + created.error().display());
      folder_ids.push_back(created->id);
    }
    for (const Item& item : data.items) {
      CreateBookmarkRequest r;
      r.title = item.title;
      r.url = item.url;
      r.description = item.description;
      r.parent_id = folder_ids[static_cast<std::size_t>(item.folder)];
      r.tags = item.tags;
      if (auto created = db::create_bookmark(conn, space, r); !created) fail("create: " + created.error().display());
    }
  });
}

// The floor: one bare pass over the space's rows matching the three columns,
// every column of a matching row read straight from the engine.
std::size_t bare_select(db::Connection& conn, const std::string& space, const std::string& word) {
  sqlite3_stmt* stmt = nullptr;
  const char* sql =
      "SELECT * FROM bookmarks WHERE space_id = ?1 AND is_folder = 0 AND (title LIKE ?2 OR url LIKE ?2 OR description "
      "LIKE ?2)";
  if (sqlite3_prepare_v2(conn.raw(), sql, -1, &stmt, nullptr) != SQLITE_OK) fail("prepare bare select");
  std::string pattern = "%" + word + "%";
  sqlite3_bind_text(stmt, 1, space.data(), static_cast<int>(space.size()), SQLITE_STATIC);
  sqlite3_bind_text(stmt, 2, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
  std::size_t rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) (void)sqlite3_column_text(stmt, c);
  }
  sqlite3_finalize(stmt);
  return rows;
}

double fetch_seconds(std::uint16_t port, const std::string& target, const std::string& token, std::string* body) {
  double took = bench::http_get(port, target, token, body);
  if (took < 0 || body->compare(0, 12, "HTTP/1.1 200") != 0) fail("search reply: " + body->substr(0, 200));
  return took;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Runs buku with a private data folder; returns its exit status. Spawned
// without copying this process's page tables (as fork would): the writes
// after a fork fault every page of the server's heap and page cache in
// again, which would be counted against our next search.
int run_buku(const fs::path& home, const std::vector<std::string>& args, const fs::path& output) {
  std::vector<std::string> env_text{"XDG_DATA_HOME=" + home.string(), "HOME=" + home.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("HOME=")) env_text.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_text{"buku"};
  arg_text.insert(arg_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, "buku", &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (failed != 0) return 127;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  configure_allocator();  // as the application sets it
  start_idle_trim();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int bookmarks = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int folders = argc > 2 ? std::atoi(argv[2]) : 2000;
  if (bookmarks <= 0 || folders <= 0) fail("usage: bench_search [bookmarks] [folders]");
  const fs::path dir = fs::temp_directory_path() / fmt::format("bench_search_{}", ::getpid());
  fs::create_directories(dir);

  std::printf("space: %d bookmarks in %d folders, %d tags each\n", bookmarks, folders, kTagsPerBookmark);
  const Data data = generate(bookmarks, folders);
  const fs::path export_file = dir / "bookmarks.html";
  write_export(data, export_file);

  auto opened = open_encrypted_db(dir / "tessaravine.db");
  if (!opened || !init_schema(*opened)) fail("cannot open the database");
  auto db = std::make_shared<app::DbState>(std::move(opened).value());
  const std::string space = db->with([](db::Connection& c) { return db::get_default_space(c); })->id;
  {
    auto start = Clock::now();
    (void)db->with([&](db::Connection& c) -> Result<void> {
      load_store(c, space, data);
      return {};
    });
    std::printf("loaded into our store: %.1f s\n", seconds_since(start));
  }

  const bool have_buku = std::system("command -v buku >/dev/null 2>&1") == 0;
  const fs::path buku_home = dir / "buku";
  if (have_buku) {
    fs::create_directories(buku_home);
    auto start = Clock::now();
    // --tacit: no questions (folder names are not turned into tags).
    int status = run_buku(buku_home, {"--nostdin", "--tacit", "-i", export_file.string()}, dir / "buku-import.txt");
    if (status != 0) fail(fmt::format("buku import failed ({}): {}", status, read_file(dir / "buku-import.txt")));
    std::printf("loaded into buku:      %.1f s\n", seconds_since(start));
  } else {
    std::printf("buku is not installed (apt-get install buku): the comparison with it is skipped\n");
  }

  const std::string token = generate_api_token();
  boost::asio::io_context io;
  auto guard = boost::asio::make_work_guard(io);
  auto server = app::api::listen_http_server(io, app::api::ApiState{db, token, dir.string()}, 0);
  if (!server) fail("cannot start the HTTP server");
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) threads.emplace_back([&] { io.run(); });
  const std::uint16_t port = server->port();

  constexpr int kRounds = 5;
  for (const char* word : {kSelectiveWord, kBroadWord}) {
    std::printf("\n\"%s\":\n", word);
    std::string body;
    double http_all = best_of(kRounds, [&] {
      fetch_seconds(port, fmt::format("/api/bookmarks/search?query={}&limit=-1", word), token, &body);
    });
    std::size_t hits = count_of(body, "\"isFolder\":");
    double http_page = best_of(kRounds, [&] {
      fetch_seconds(port, fmt::format("/api/bookmarks/search?query={}", word), token, &body);
    });
    std::size_t page_hits = count_of(body, "\"isFolder\":");

    std::size_t found = 0, floor_rows = 0;
    // The route's read: the rows, and their tags on the second connection
    // meanwhile.
    double in_process = best_of(kRounds, [&] {
      std::vector<Bookmark> rows;
      auto tags = db->with_helper([&](db::Connection& c, db::Connection* helper) {
        return db::search_with_tag_refs(c, helper, {.space_id = space, .query = word, .limit = -1}, rows);
      });
      if (!tags) fail("search: " + tags.error().display());
      found = rows.size();
    });
    double floor = best_of(kRounds, [&] {
      (void)db->with([&](db::Connection& c) -> Result<void> {
        floor_rows = bare_select(c, space, word);
        return {};
      });
    });

    std::printf("  ours over HTTP, all %zu hits:            %8.1f ms\n", hits, http_all * 1000);
    std::printf("  ours over HTTP, first page (%zu):          %8.1f ms\n", page_hits, http_page * 1000);
    std::printf("  ours in process, rows and tags, %zu hits:%8.1f ms "
                "(%.2fx the bare SELECT floor, %.1f ms, %zu rows)\n",
                found, in_process * 1000, in_process / floor, floor * 1000, floor_rows);
    if (have_buku) {
      double buku = best_of(kRounds, [&] {
        int status = run_buku(buku_home, {"--nostdin", "--np", "--nc", "-s", word}, dir / "buku-search.txt");
        if (status != 0) fail(fmt::format("buku search failed ({})", status));
      });
      // buku prints each hit's URL on a line of its own starting with "   > ".
      std::size_t buku_hits = count_of(read_file(dir / "buku-search.txt"), "\n   > ");
      std::printf("  buku -s, process start included, %zu hits: %8.1f ms\n", buku_hits, buku * 1000);
      std::printf("  ratio buku / ours (all hits over HTTP):   %8.1fx (target >= 10x)\n", buku / http_all);
      std::printf("  ratio buku / ours (the route's first page): %6.1fx\n", buku / http_page);
    }
  }

  // The idle app gives memory back (the connection's page cache included);
  // the first search after that pays for whatever was given back.
  note_heap_use();
  bench::print_idle_memory("\nmemory after the searches", 120);
  std::this_thread::sleep_for(std::chrono::seconds(11));
  {
    std::string body;
    const double resident_mb = static_cast<double>(resident_bytes()) / (1024.0 * 1024.0);
    double after_pause = fetch_seconds(port, fmt::format("/api/bookmarks/search?query={}&limit=-1", kBroadWord), token, &body);
    std::printf("first search for \"%s\" after 11 s idle: %.1f ms (resident %.0f MB before it)\n", kBroadWord,
                after_pause * 1000, resident_mb);
  }

  server->stop();
  guard.reset();
  io.stop();
  for (auto& t : threads) t.join();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

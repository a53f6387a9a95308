// Search on a large space: by default 100,000 bookmarks in 2,000 folders
// with 5 tags each (1,000,000 in 20,000 folders is the large run), written
// straight into our store and, when the `buku` command is installed, into
// buku's own database (its import makes the database from the first items
// of a browser export file; the rest are added in bulk the same way). Then,
// each beside its floor and beside buku:
//   - right after the same items are imported through the app's command
//     into a database of their own (no pause): a one-hit word, a number in
//     a few dozen URLs and the broad word, a process per query each side
//     (curl for ours); every hit of the broad word with limit=1000000 and
//     with -1; the next broad search after 10 s idle against the warm one;
//     the write-ahead log after the import, once idle and after the quit;
//   - a selective word and a word in ~23% of the titles through the HTTP
//     API, all hits, each on a fresh connection to the running app; the
//     floor is a bare SELECT that reads the space's rows once and matches
//     title, URL and description;
//   - the first page (50) of the broad word;
//   - our search in process (the route's read of the rows and their tags);
//   - the app restarted on the same database until its HTTP port answers
//     (when the app binary is there and its ports are free; run it in a
//     network namespace of its own), against opening and keying the file
//     and reading it;
//   - after 10 s of idleness, the resident memory and the first selective
//     and broad searches, against the warm ones;
//   - the text index: its size and the time to build it for an existing
//     database (the one-time migration step).
//
// Usage: bench_search [bookmarks] [folders] [app binary]
//   (BENCH_SEARCH_DIR=<folder> keeps the database there, and a later run
//   with the same folder searches it again without rebuilding it)
//   (default app binary: $TV_APP_BIN, else ../app/tessaravine_app)

#include <sqlite3.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "shared/config/database_files.h"
#include "app/api/server.h"
#include "app/core/db_state.h"
#include "bench/command_app.h"
#include "bench/http_get.h"
#include "bench/idle_memory.h"
#include "shared/db/bookmarks.h"
#include "shared/db/migrations.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/search.h"
#include "shared/db/spaces.h"
#include "shared/util/allocator.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"
#include "tests/support/folders.h"
#include "tests/support/ports.h"
#include "tests/support/runtime_threads.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace tessaravine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTagPool = 200;
constexpr int kTagsPerBookmark = 5;
// Neither word can come out of the generated vocabulary (it has no q or x).
constexpr const char* kBroadWord = "linux";       // in the title of ~23% of the bookmarks
constexpr const char* kSelectiveWord = "quokka";  // in a handful of descriptions
constexpr const char* kOneHitWord = "kinkajou";   // in the title of one bookmark
constexpr int kOneHitItem = 4242;
constexpr const char* kNumberWord = "4242";  // in the URLs of a few dozen per 100,000
constexpr int kBroadPercent = 23;
constexpr int kSelectiveEvery = 8000;
// The items buku's own import reads; the rest go into its table in bulk.
constexpr int kBukuImported = 1000;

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

double median_of(int runs, const std::function<double()>& work) {
  std::vector<double> all;
  for (int i = 0; i < runs; ++i) all.push_back(work());
  std::sort(all.begin(), all.end());
  return all[all.size() / 2];
}

struct Item {
  std::string title;
  std::string url;
  std::string description;
  int tags_from = 0;  // the tags are kTagsPerBookmark pool entries from here, kTagPool / kTagsPerBookmark apart
  int folder = 0;
};

struct Data {
  std::vector<std::string> tag_names;
  std::vector<std::string> folder_titles;
  std::vector<std::optional<int>> folder_parent;  // index of the parent folder
  std::vector<Item> items;

  std::vector<std::string> tags_of(const Item& item) const {
    std::vector<std::string> out;
    for (int k = 0; k < kTagsPerBookmark; ++k)
      out.push_back(tag_names[static_cast<std::size_t>(item.tags_from + k * (kTagPool / kTagsPerBookmark)) % kTagPool]);
    return out;
  }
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
  for (int t = 0; t < kTagPool; ++t) data.tag_names.push_back(words.word() + "-" + std::to_string(t));
  int top = std::max(1, folders / 10);
  for (int f = 0; f < folders; ++f) {
    data.folder_titles.push_back("Folder " + words.word());
    data.folder_parent.push_back(f < top ? std::nullopt : std::optional<int>(f % top));
  }
  data.items.reserve(static_cast<std::size_t>(bookmarks));
  for (int i = 0; i < bookmarks; ++i) {
    Item item;
    item.title = words.word() + " " + words.word() + " " + words.word();
    if (static_cast<int>(words.next() % 100) < kBroadPercent) item.title += std::string(" ") + kBroadWord;
    item.url = "https://www." + words.word() + ".com/" + words.word() + "/" + std::to_string(i);
    item.description = "Notes on " + words.word() + " and " + words.word();
    if (i % kSelectiveEvery == 7) item.description += std::string(" with a ") + kSelectiveWord;
    if (i == kOneHitItem) item.title += std::string(" ") + kOneHitWord;
    item.tags_from = i;
    item.folder = i % folders;
    data.items.push_back(std::move(item));
  }
  return data;
}

// A browser export file of the first `count` items, in their folders, each
// with its tags and its description.
void write_export(const Data& data, std::size_t count, const fs::path& path) {
  std::vector<std::vector<int>> child_folders(data.folder_titles.size());
  std::vector<int> top;
  for (std::size_t f = 0; f < data.folder_titles.size(); ++f) {
    if (auto p = data.folder_parent[f]) child_folders[static_cast<std::size_t>(*p)].push_back(static_cast<int>(f));
    else top.push_back(static_cast<int>(f));
  }
  std::vector<std::vector<int>> items_of(data.folder_titles.size());
  for (std::size_t i = 0; i < std::min(count, data.items.size()); ++i)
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
      for (const auto& t : data.tags_of(item)) tags += (tags.empty() ? "" : ",") + t;
      out << indent << "    <DT><A HREF=\"" << item.url << "\" ADD_DATE=\"1700000000\" TAGS=\"" << tags << "\">"
          << item.title << "</A>\n"
          << indent << "    <DD>" << item.description << "\n";
    }
    out << indent << "</DL><p>\n";
  };
  for (int f : top) folder(f, 1);
  out << "</DL><p>\n";
}

// The same items in our store, written row by row with plain statements in
// one transaction (the store's triggers keep the text index, as for any
// writer); created one second apart, in order.
void load_store(db::Connection& conn, const std::string& space, const Data& data) {
  db::with_transaction(conn, "BEGIN", [&] {
    const std::int64_t base = 1700000000;
    db::Statement insert = conn.prepare(
        "INSERT INTO bookmarks (id, parent_id, title, url, description, is_folder, sort_order, created_at, "
        "updated_at, space_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9)");
    db::Statement insert_tag =
        conn.prepare("INSERT INTO tags (id, name, color, space_id, created_at) VALUES (?1, ?2, NULL, ?3, ?4)");
    db::Statement link = conn.prepare("INSERT INTO bookmark_tags (bookmark_id, tag_id) VALUES (?1, ?2)");
    std::vector<std::string> tag_ids;
    for (const auto& name : data.tag_names) {
      tag_ids.push_back(generate_id());
      insert_tag.bind_all(tag_ids.back(), name, space, format_timestamp(base, 0)).execute();
      insert_tag.reset();
    }
    std::vector<std::string> folder_ids;
    std::vector<int> children(data.folder_titles.size() + 1, 0);
    for (std::size_t f = 0; f < data.folder_titles.size(); ++f) {
      folder_ids.push_back(generate_id());
      const auto parent = data.folder_parent[f];
      std::optional<std::string> parent_id;
      if (parent) parent_id = folder_ids[static_cast<std::size_t>(*parent)];
      int& order = children[parent ? static_cast<std::size_t>(*parent) : data.folder_titles.size()];
      insert
          .bind_all(folder_ids.back(), parent_id, data.folder_titles[f], nullptr, nullptr, 1, order++,
                    format_timestamp(base, 0), space)
          .execute();
      insert.reset();
    }
    std::int64_t second = base;
    for (const Item& item : data.items) {
      const std::string id = generate_id();
      const auto folder = static_cast<std::size_t>(item.folder);
      insert
          .bind_all(id, folder_ids[folder], item.title, item.url, item.description, 0, children[folder]++,
                    format_timestamp(++second, 0), space)
          .execute();
      insert.reset();
      for (int k = 0; k < kTagsPerBookmark; ++k) {
        link.bind_all(id,
                      tag_ids[static_cast<std::size_t>(item.tags_from + k * (kTagPool / kTagsPerBookmark)) % kTagPool])
            .execute();
        link.reset();
      }
    }
  });
}

// The floor: one bare pass over the space's rows matching the three columns,
// every column of a matching row read straight from the engine.
std::size_t bare_select(db::Connection& conn, const std::string& space, const std::string& word, int limit = -1) {
  sqlite3_stmt* stmt = nullptr;
  const char* sql =
      "SELECT * FROM bookmarks WHERE space_id = ?1 AND is_folder = 0 AND (title LIKE ?2 OR url LIKE ?2 OR description "
      "LIKE ?2) LIMIT ?3";
  if (sqlite3_prepare_v2(conn.raw(), sql, -1, &stmt, nullptr) != SQLITE_OK) fail("prepare bare select");
  std::string pattern = "%" + word + "%";
  sqlite3_bind_text(stmt, 1, space.data(), static_cast<int>(space.size()), SQLITE_STATIC);
  sqlite3_bind_text(stmt, 2, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
  sqlite3_bind_int(stmt, 3, limit);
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
  if (took < 0 || body->compare(0, 12, "HTTP/1.1 200") != 0) fail("search reply: " + body->substr(0, 600));
  return took;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Starts a program with the environment given on top of this process's;
// spawned without copying this process's page tables (as fork would): the
// writes after a fork fault every page of the server's heap and page cache
// in again, which would be counted against our next search.
pid_t spawn(const std::string& program, std::vector<std::string> args, const std::vector<std::string>& set,
            const fs::path& output) {
  std::vector<std::string> env_text(set);
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& s : set) replaced = replaced || entry.starts_with(s.substr(0, s.find('=') + 1));
    if (!replaced) env_text.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, program.c_str(), &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  return failed != 0 ? -1 : pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs buku with a private data folder; returns its exit status.
int run_buku(const fs::path& home, const std::vector<std::string>& args, const fs::path& output) {
  pid_t pid = spawn("buku", args, {"XDG_DATA_HOME=" + home.string(), "HOME=" + home.string()}, output);
  return pid < 0 ? 127 : wait_for(pid);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// buku's database: its own import of the first items makes it, and the
// rest go into the same table in one transaction, in the form its import
// gave the first item (checked).
void load_buku(const fs::path& home, const fs::path& dir, const Data& data) {
  const fs::path export_file = dir / "buku-first.html";
  write_export(data, kBukuImported, export_file);
  // --tacit: no questions (folder names are not turned into tags).
  int status = run_buku(home, {"--nostdin", "--tacit", "-i", export_file.string()}, dir / "buku-import.txt");
  if (status != 0) fail(fmt::format("buku import failed ({}): {}", status, read_file(dir / "buku-import.txt")));
  fs::path file;
  for (const auto& entry : fs::recursive_directory_iterator(home))
    if (entry.path().filename() == "bookmarks.db") file = entry.path();
  if (file.empty()) fail("buku made no bookmarks.db");
  db::Connection conn = db::Connection::open(file.string());
  auto tag_text = [&](const Item& item) {
    auto tags = data.tags_of(item);
    std::sort(tags.begin(), tags.end());
    std::string out = ",";
    for (const auto& t : tags) out += t + ",";
    return out;
  };
  const Item& first = data.items.front();
  auto row =
      conn.query("SELECT metadata, tags, desc FROM bookmarks WHERE URL = ?1", first.url).optional([](const db::Row& r) {
        return std::vector<std::string>{r.get<std::string>(0), r.get<std::string>(1), r.get<std::string>(2)};
      });
  const std::vector<std::string> expected{first.title, tag_text(first), first.description};
  if (!row || *row != expected)
    fail("buku stores an item differently than this benchmark writes the rest: " +
         (row ? fmt::format("{}", fmt::join(*row, " | ")) : std::string("not found")));
  db::with_transaction(conn, "BEGIN", [&] {
    db::Statement insert =
        conn.prepare("INSERT INTO bookmarks (URL, metadata, tags, desc, flags) VALUES (?1, ?2, ?3, ?4, 0)");
    for (std::size_t i = kBukuImported; i < data.items.size(); ++i) {
      const Item& item = data.items[i];
      insert.bind_all(item.url, item.title, tag_text(item), item.description).execute();
      insert.reset();
    }
  });
}

double buku_search_seconds(const fs::path& home, const fs::path& dir, const std::string& word, std::size_t* hits) {
  double took = best_of(3, [&] {
    int status = run_buku(home, {"--nostdin", "--np", "--nc", "-s", word}, dir / "buku-search.txt");
    if (status != 0) fail(fmt::format("buku search failed ({})", status));
  });
  // buku prints each hit's URL on a line of its own starting with "   > ".
  *hits = count_of(read_file(dir / "buku-search.txt"), "\n   > ");
  return took;
}

// The app started on the home folder until its HTTP port answers; stopped
// again. Negative when it did not answer within 30 s.
double app_start_ms(const fs::path& app, const fs::path& home_root, const fs::path& dir) {
  std::vector<std::string> set{"TESSARAVINE_LOG=error", "DISPLAY=", "WAYLAND_DISPLAY="};
  for (const auto& [variable, value] : testing::user_folders_under(home_root)) set.push_back(variable + "=" + value);
  auto start = Clock::now();
  pid_t pid = spawn(app.string(), {}, set, dir / "app.txt");
  if (pid < 0) return -1;
  double ms = -1;
  while (seconds_since(start) < 30) {
    if (testing::port_accepts(19528)) {
      // Only this run's app counts: another program that took the port
      // since the check before the start is not measured.
      if (testing::listens_on(pid, 19528)) ms = seconds_since(start) * 1000;
      else std::fprintf(stderr, "%s\n", testing::port_taken_message(19528).c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ::kill(pid, SIGTERM);
  wait_for(pid);
  return ms;
}

// The restart's floor: opening and keying the file and reading from it.
double keyed_open_ms(const fs::path& file) {
  auto start = Clock::now();
  auto conn = open_encrypted_db(file);
  if (!conn) fail("keyed open failed");
  conn->query_scalar<int>("SELECT count(*) FROM sqlite_master");
  return seconds_since(start) * 1000;
}

// A search through curl, a process of its own as buku is: its time, best
// of `runs`, and the reply.
double curl_search_seconds(std::uint16_t port, const std::string& token, const std::string& target, int runs,
                           const fs::path& output) {
  const std::string url = fmt::format("http://127.0.0.1:{}{}", port, target);
  return best_of(runs, [&] {
    pid_t pid = spawn("curl", {"-sS", "-f", "-H", "X-API-Token: " + token, url}, {}, output);
    if (pid < 0 || wait_for(pid) != 0) fail("curl " + target + ": " + read_file(output));
  });
}

std::string write_ahead_log_mb(const fs::path& db_file) {
  std::error_code missing;
  const auto size = fs::file_size(db_file.string() + "-wal", missing);
  return fmt::format("{:.1f} MB", missing ? 0.0 : static_cast<double>(size) / (1024.0 * 1024.0));
}

constexpr const char* kSearchBeforeIndexSql =
    "SELECT b.* FROM bookmarks b\n"
    "         WHERE +b.space_id = ?1 AND b.is_folder = 0 AND (b.title LIKE ?2 OR b.url LIKE ?2 OR b.description LIKE ?2\n"
    "           OR b.id IN (SELECT bt.bookmark_id FROM bookmark_tags bt\n"
    "             WHERE bt.tag_id IN (SELECT t.id FROM tags t WHERE t.name LIKE ?2)))\n"
    "         ORDER BY b.created_at DESC, b.rowid DESC\n"
    "         LIMIT ?3 OFFSET ?4";

struct Line {
  std::string what;
  std::string ours;
  std::string floor;
  std::string buku;
  std::string target;
};

std::string ms(double seconds) { return fmt::format("{:.1f} ms", seconds * 1000); }

// The items imported through the app's command into a database of their
// own, then searched at once: the app as the user has it right after an
// import (the import keeps titles and URLs, so the words are in those).
// Each search beside its floor (a bare SELECT on the same file) and beside
// buku, a process per query each side (curl for ours); every hit of the
// broad word with a limit and without; the next broad search after 10 s
// idle against the warm one; the write-ahead log after the import, once
// idle and after the quit.
void after_import(const fs::path& dir, const fs::path& export_file, const fs::path& buku_home, bool have_buku,
                  std::vector<Line>& table) {
  const fs::path db_file = dir / "imported.db";
  for (const char* side : {"", "-wal", "-shm"}) fs::remove(db_file.string() + side);
  bench::AppUnderTest under(db_file);
  const std::string space = under.db->with([](db::Connection& c) { return db::get_default_space(c); })->id;
  const std::string token = generate_api_token();
  boost::asio::io_context io;
  auto guard = boost::asio::make_work_guard(io);
  auto server = app::api::listen_http_server(io, app::api::ApiState{under.db, token, dir.string()}, 0);
  if (!server) fail("cannot start the HTTP server");
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
    threads.emplace_back([&] { io.run(); });
  const std::uint16_t port = server->port();
  const fs::path curl_out = dir / "curl.txt";

  auto start = Clock::now();
  auto imported =
      under.call("import_bookmarks_from_file",
                 {{"filePath", export_file.string()}, {"options", nlohmann::json::object()}, {"spaceId", space}});
  if (!imported.ok() || imported.value().parse()["success"] != true) fail("import failed");
  const double import_s = seconds_since(start);
  const std::string log_after_import = write_ahead_log_mb(db_file);
  // At once: the first search after the import, over HTTP from this
  // process (a process per query, below, adds curl's own start to each).
  const auto target = [](const char* word, const char* limit) {
    return fmt::format("/api/bookmarks/search?query={}&limit={}", word, limit);
  };
  std::string first_body;
  const double first = fetch_seconds(port, target(kOneHitWord, "-1"), token, &first_body);
  std::printf("\nimported %s in %.1f s; the first search for \"%s\" right after it: %.1f ms\n", export_file.c_str(),
              import_s, kOneHitWord, first * 1000);
  table.push_back({fmt::format("after the import: first search \"{}\" (HTTP)", kOneHitWord), ms(first), "", "",
                   "<= 50 ms at 1M, <= 20 ms at 100k"});

  // What a process per query costs by itself: curl fetching the list of
  // spaces.
  const double curl_alone = curl_search_seconds(port, token, "/api/spaces", 3, curl_out);
  double worst_ratio = 1e300;
  std::string worst_word;
  for (const char* word : {kOneHitWord, kNumberWord, kBroadWord}) {
    const double ours = curl_search_seconds(port, token, target(word, "-1"), 3, curl_out);
    const std::size_t hits = count_of(read_file(curl_out), "\"isFolder\":");
    std::size_t floor_rows = 0;
    const double floor = best_of(3, [&] {
      (void)under.db->with([&](db::Connection& c) -> Result<void> {
        floor_rows = bare_select(c, space, word);
        return {};
      });
    });
    std::string buku_text;
    if (have_buku) {
      std::size_t buku_hits = 0;
      const double buku = buku_search_seconds(buku_home, dir, word, &buku_hits);
      buku_text = fmt::format("{} ({:.1f}x ours)", ms(buku), buku / ours);
      if (buku / ours < worst_ratio) {
        worst_ratio = buku / ours;
        worst_word = word;
      }
    }
    table.push_back({fmt::format("  \"{}\", all {} hits, curl per query", word, hits), ms(ours),
                     fmt::format("{} (bare LIKE scan, {} rows) + curl alone {}", ms(floor), floor_rows, ms(curl_alone)),
                     buku_text, ""});
  }
  if (have_buku)
    table.push_back({fmt::format("  worst of buku / ours: \"{}\"", worst_word), fmt::format("{:.1f}x", worst_ratio), "",
                     "", ">= 10x on every word"});

  // Every hit of the broad word, with a limit larger than the result and
  // with none: both read in parts.
  std::string body;
  double warm = 0;
  for (const char* limit : {"1000000", "-1"}) {
    const double took = best_of(3, [&] { fetch_seconds(port, target(kBroadWord, limit), token, &body); });
    if (std::string(limit) == "-1") warm = took;
    table.push_back({fmt::format("  broad \"{}\", all {} hits, limit={} (HTTP)", kBroadWord,
                                 count_of(body, "\"isFolder\":"), limit),
                     ms(took), fmt::format("{:.0f} MB reply", static_cast<double>(body.size()) / (1024.0 * 1024.0)), "",
                     "<= 1000 ms at 1M"});
  }

  std::this_thread::sleep_for(std::chrono::seconds(10));
  const std::string log_idle = write_ahead_log_mb(db_file);
  const double after_idle = fetch_seconds(port, target(kBroadWord, "-1"), token, &body);
  table.push_back({fmt::format("  next broad search after 10 s idle"), ms(after_idle),
                   fmt::format("{:.2f}x the warm {}", after_idle / warm, ms(warm)), "", "<= 1.5x the warm time"});

  server->stop();
  guard.reset();
  io.stop();
  for (auto& t : threads) t.join();
  under.db->close();
  table.push_back({"  write-ahead log: after the import / idle / quit",
                   fmt::format("{} / {} / {}", log_after_import, log_idle, write_ahead_log_mb(db_file)),
                   fmt::format("database {:.0f} MB", static_cast<double>(fs::file_size(db_file)) / (1024.0 * 1024.0)),
                   "", "<= 8 MB once idle or quit"});
}

}  // namespace

int main(int argc, char** argv) {
  configure_allocator();  // as the application sets it
  start_idle_trim();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int bookmarks = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int folders = argc > 2 ? std::atoi(argv[2]) : 2000;
  fs::path app;
  if (argc > 3) app = argv[3];
  else if (const char* bin = std::getenv("TV_APP_BIN")) app = bin;
  else app = fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "tessaravine_app";
  if (bookmarks <= 0 || folders <= 0) fail("usage: bench_search [bookmarks] [folders] [app binary]");
  // BENCH_SEARCH_DIR keeps the generated database there for the next run,
  // which then starts from it (no generation, no buku, no index rebuild).
  const char* kept_dir = std::getenv("BENCH_SEARCH_DIR");
  const fs::path dir = kept_dir != nullptr && *kept_dir != '\0'
                           ? fs::path(kept_dir)
                           : fs::temp_directory_path() / fmt::format("bench_search_{}", ::getpid());
  const fs::path home_root = dir / "user";
  const fs::path data_folder = home_root / "home/.local/share/com.tessaravine.app";
  fs::create_directories(data_folder);
  fs::permissions(data_folder, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path db_file = tessaravine::database_path(data_folder);
  const bool reused = kept_dir != nullptr && fs::exists(db_file);
  std::vector<Line> table;

  std::printf("space: %d bookmarks in %d folders, %d tags each\n", bookmarks, folders, kTagsPerBookmark);
  auto opened = open_encrypted_db(db_file);
  if (!opened || !init_schema(*opened)) fail("cannot open the database");
  auto db = std::make_shared<app::DbState>(std::move(opened).value());
  const std::string space = db->with([](db::Connection& c) { return db::get_default_space(c); })->id;
  const fs::path buku_home = dir / "buku";
  const fs::path export_file = dir / "export.html";
  const bool have_buku = fs::exists(buku_home) || (!reused && std::system("command -v buku >/dev/null 2>&1") == 0);
  if (!reused) {
    auto start = Clock::now();
    const Data data = generate(bookmarks, folders);
    std::printf("generated:                %6.1f s\n", seconds_since(start));
    start = Clock::now();
    (void)db->with([&](db::Connection& c) -> Result<void> {
      load_store(c, space, data);
      return {};
    });
    std::printf("written into our store:   %6.1f s\n", seconds_since(start));
    start = Clock::now();
    write_export(data, data.items.size(), export_file);
    std::printf("written as an export file: %6.1f s\n", seconds_since(start));
    if (have_buku) {
      fs::create_directories(buku_home);
      start = Clock::now();
      load_buku(buku_home, dir, data);
      std::printf("written into buku:        %6.1f s\n", seconds_since(start));
    } else {
      std::printf("buku is not installed (apt-get install buku): the comparison with it is skipped\n");
    }
  }  // the generated items are gone before any memory is measured

  // The index for an existing database: the migration step, timed on the
  // full file, and the room it takes.
  if (!reused)
    (void)db->with([&](db::Connection& c) -> Result<void> {
      c.execute_batch(
          "DROP TRIGGER bookmark_search_delete; DROP TRIGGER bookmark_search_update; DROP TABLE bookmark_search; "
          "DROP TABLE bookmark_search_pending; DROP TABLE bookmark_search_state");
      c.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
      const double without_mb = static_cast<double>(fs::file_size(db_file)) / (1024.0 * 1024.0);
      auto start = Clock::now();
      migrations::add_search_index(c);
      const double build = seconds_since(start);
      c.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
      const double index_mb = static_cast<double>(c.query_scalar<std::int64_t>(
                                  "SELECT (SELECT COALESCE(SUM(length(block)), 0) FROM bookmark_search_data) + "
                                  "(SELECT COALESCE(SUM(length(sz)), 0) FROM bookmark_search_docsize)")) /
                              (1024.0 * 1024.0);
      std::printf("database file: %.0f MB, the text index in it about %.0f MB\n", without_mb, index_mb);
      table.push_back({"index built once for an existing database", fmt::format("{:.1f} s", build), "", "", ""});
      return {};
    });

  if (fs::exists(export_file)) after_import(dir, export_file, buku_home, have_buku, table);

  const std::string token = generate_api_token();
  boost::asio::io_context io;
  auto server = app::api::listen_http_server(io, app::api::ApiState{db, token, dir.string()}, 0);
  if (!server) fail("cannot start the HTTP server");
  testing::RuntimeThreads threads(io, std::max(2u, std::thread::hardware_concurrency()));
  const std::uint16_t port = server->port();

  constexpr int kRounds = 5;
  std::map<std::string, double> warm_all;  // every hit over HTTP, warm
  for (const char* word : {kSelectiveWord, kBroadWord}) {
    const bool broad = word == std::string(kBroadWord);
    std::printf("\n\"%s\":\n", word);
    std::string body;
    double http_all = best_of(kRounds, [&] {
      fetch_seconds(port, fmt::format("/api/bookmarks/search?query={}&limit=-1", word), token, &body);
    });
    std::size_t hits = count_of(body, "\"isFolder\":");
    warm_all[word] = http_all;
    double http_page = best_of(
        kRounds, [&] { fetch_seconds(port, fmt::format("/api/bookmarks/search?query={}", word), token, &body); });
    std::size_t page_hits = count_of(body, "\"isFolder\":");

    std::size_t found = 0, floor_rows = 0, floor_page_rows = 0;
    // The route's read: the rows, and their tags on the second connection
    // meanwhile.
    double in_process = best_of(kRounds, [&] {
      std::vector<Bookmark> rows;
      auto tags = db->read_with_helpers([&](db::Connection& c, const db::HelperConnections& helpers) {
        return db::search_with_tag_refs(c, helpers, {.space_id = space, .query = word, .limit = -1}, rows);
      });
      if (!tags) fail("search: " + tags.error().display());
      found = rows.size();
    });
    std::size_t rows_only = 0;
    double in_process_rows = best_of(kRounds, [&] {
      auto rows = db->with([&](db::Connection& c) {
        return db::search_bookmark_rows(c, {.space_id = space, .query = word, .limit = -1});
      });
      if (!rows) fail("search: " + rows.error().display());
      rows_only = rows->size();
    });
    // The same rows through the statement the search ran before it had
    // the text index: every row newest first, each matched.
    std::size_t scanned = 0;
    double before_index = best_of(broad ? 2 : kRounds, [&] {
      (void)db->with([&](db::Connection& c) -> Result<void> {
        db::Statement stmt = c.query(kSearchBeforeIndexSql, space, fmt::format("%{}%", word), -1, 0);
        scanned = db::collect_bookmarks(stmt).size();
        return {};
      });
    });
    double before_index_page = best_of(kRounds, [&] {
      (void)db->with([&](db::Connection& c) -> Result<void> {
        db::Statement stmt = c.query(kSearchBeforeIndexSql, space, fmt::format("%{}%", word), 50, 0);
        (void)db::collect_bookmarks(stmt);
        return {};
      });
    });
    std::size_t page_rows = 0;
    double in_process_page = best_of(kRounds, [&] {
      auto rows = db->with([&](db::Connection& c) {
        return db::search_bookmark_rows(c, {.space_id = space, .query = word, .limit = 50});
      });
      if (!rows) fail("search: " + rows.error().display());
      page_rows = rows->size();
    });
    double floor = best_of(kRounds, [&] {
      (void)db->with([&](db::Connection& c) -> Result<void> {
        floor_rows = bare_select(c, space, word);
        return {};
      });
    });
    double floor_page = best_of(kRounds, [&] {
      (void)db->with([&](db::Connection& c) -> Result<void> {
        floor_page_rows = bare_select(c, space, word, 50);
        return {};
      });
    });

    std::printf("  ours over HTTP, all %zu hits:            %8.1f ms\n", hits, http_all * 1000);
    std::printf("  ours over HTTP, first page (%zu):          %8.1f ms\n", page_hits, http_page * 1000);
    std::printf(
        "  ours in process, rows and tags, %zu hits:%8.1f ms "
        "(%.2fx the bare SELECT floor, %.1f ms, %zu rows)\n",
        found, in_process * 1000, in_process / floor, floor * 1000, floor_rows);
    std::printf(
        "  ours in process, the rows alone, %zu hits: %7.1f ms (the scan before the index: %.1f ms, %zu rows)\n",
        rows_only, in_process_rows * 1000, before_index * 1000, scanned);
    std::string buku_all, buku_page;
    if (have_buku) {
      std::size_t buku_hits = 0;
      double buku = buku_search_seconds(buku_home, dir, word, &buku_hits);
      std::printf("  buku -s, process start included, %zu hits: %8.1f ms\n", buku_hits, buku * 1000);
      std::printf("  ratio buku / ours (all hits over HTTP):   %8.1fx (target >= 10x)\n", buku / http_all);
      buku_all = fmt::format("{} ({:.0f}x ours)", ms(buku), buku / http_all);
      buku_page = fmt::format("{} ({:.0f}x ours)", ms(buku), buku / http_page);
    }
    table.push_back({fmt::format("{} search \"{}\", all {} hits (HTTP)", broad ? "broad" : "selective", word, hits),
                     ms(http_all), fmt::format("{} (bare LIKE scan)", ms(floor)), buku_all,
                     broad ? "<= 1000 ms at 1M" : "<= 50 ms at 1M"});
    table.push_back({fmt::format("  its rows alone, in process"), ms(in_process_rows),
                     fmt::format("{} (the scan before the index)", ms(before_index)), "", ""});
    table.push_back({fmt::format("  its first page of {}, rows alone, in process", page_rows), ms(in_process_page),
                     fmt::format("{} (the scan before the index)", ms(before_index_page)), "", ""});
    if (broad)
      table.push_back({fmt::format("broad search \"{}\", first page of {} (HTTP)", word, page_hits), ms(http_page),
                       fmt::format("{} (bare LIKE scan, first {})", ms(floor_page), floor_page_rows), buku_page,
                       "unchanged (7 ms at 1M)"});
  }

  // The idle app gives memory back; the first search after that pays for
  // whatever was given back.
  note_heap_use();
  bench::print_idle_memory("\nmemory after the searches", 150);
  for (const char* word : {kSelectiveWord, kBroadWord}) {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::string body;
    const double resident_mb = static_cast<double>(resident_bytes()) / (1024.0 * 1024.0);
    double after_pause =
        fetch_seconds(port, fmt::format("/api/bookmarks/search?query={}&limit=-1", word), token, &body);
    std::printf("first search for \"%s\" after 10 s idle: %.1f ms (resident %.0f MB before it)\n", word,
                after_pause * 1000, resident_mb);
    table.push_back({fmt::format("first search \"{}\" after 10 s idle", word), ms(after_pause),
                     fmt::format("{:.2f}x the warm {}", after_pause / warm_all[word], ms(warm_all[word])), "",
                     word == std::string(kSelectiveWord) ? "<= 100 ms at 100k" : "<= 1.5x the warm time"});
    table.push_back(
        {"  resident memory idle before it", fmt::format("{:.0f} MB", resident_mb), "", "", "<= 150 MB at 100k"});
  }

  // The app restarted on the full database, beside this process's open
  // connection as the browser host would be: last, as what it writes
  // (its checks at start, the log emptied at its quit) makes every
  // connection here read its pages afresh, which is no idle spell.
  if (fs::exists(app) && testing::taken_fixed_port() == 0) {
    double start_ms = median_of(3, [&] { return app_start_ms(app, home_root, dir); });
    double open_ms = median_of(3, [&] { return keyed_open_ms(db_file); });
    if (start_ms < 0) fail("the app did not answer on its HTTP port: " + read_file(dir / "app.txt"));
    table.push_back({"restart on this database to HTTP ready", fmt::format("{:.0f} ms", start_ms),
                     fmt::format("{:.1f} ms (keyed open and first read)", open_ms), "", "unchanged (970 ms at 1M)"});
  } else {
    std::printf("\nno app binary at %s or its ports are in use: the restart is skipped\n", app.c_str());
  }

  std::printf("\n%-52s %-12s %-40s %-22s %s\n", "", "ours", "floor", "buku", "target");
  for (const Line& line : table)
    std::printf("%-52s %-12s %-40s %-22s %s\n", line.what.c_str(), line.ours.c_str(), line.floor.c_str(),
                line.buku.c_str(), line.target.c_str());

  server->stop();
  threads.stop();
  std::error_code ignored;
  if (kept_dir == nullptr) fs::remove_all(dir, ignored);
  return 0;
}

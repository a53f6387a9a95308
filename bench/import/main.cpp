// Importing a large browser bookmark file through the real command (its
// progress events and its trace included): 100,000 bookmarks in 2,000
// folders nested up to 5 deep, titles mixing ASCII, Chinese and entities,
// one bookmark in 7 with an ICON data URI and one in 11 with a DD
// description (14-15 MB). Beside it, the floor of the same run: the file's
// tree, built as the import builds it, plus bare prepared INSERTs of the
// same rows in one transaction, the indexes built after them as the import
// builds them. Then the export of the imported space against building its
// tree alone. Each measurement runs in a child process of its own, so its
// peak memory is its own.
//
// The floor runs with the same page cache as the import (sized for the
// file), so the ratio shows what the command adds. The command's reading
// alone (the file read and parsed into items, with its trace) is shown
// beside it: the rest of the import's time is the storing.
//
// Targets: import under 1.5 s, at most 3x the floor and under 300 MB peak;
// export at most 2x the tree build. With a count above 200,000 (one run
// each instead of the best of three): import at most 12 s and 800 MB peak.
// Where `buku` is installed, its import of the same file is timed beside.
//
// Then the browser host saving a page every second while the file is
// imported once more: every save must be stored (each waits for the
// import's write to end), and the longest wait is shown.
//
// Also two crafted files of 1 MB that once made the parse quadratic: markup
// disguised from a look at the text (a "<!-->" comment, stray end tags, end
// tags inside attribute values) nesting ever deeper, and end tags that each
// search a thousand open elements. Each must finish or be refused in under
// 1 s.
//
// Usage: bench_import [bookmarks]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "app/bookmark_html/bookmark_html.h"
#include "app/bookmark_html/html_document.h"
#include "bench/command_app.h"
#include "shared/config/database_files.h"
#include "bench/host_process.h"
#include "app/commands/bridge.h"
#include "app/commands/import_export_commands.h"
#include "app/platform/fake/fake_platform.h"
#include "app/core/db_state.h"
#include "app/shell/hooks.h"
#include "shared/db/bookmark_import.h"
#include "shared/db/bookmark_tree.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/spaces.h"
#include "shared/util/ids.h"
#include "shared/util/time.h"
#include "tests/support/folders.h"

namespace fs = std::filesystem;
using namespace tessaravine;
using app::html::Node;

namespace {

constexpr int kFolders = 2000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_import: %s\n", what.c_str());
  std::_Exit(1);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file a browser would write for such a collection.
std::string generate_file(int bookmarks) {
  static const char* kWords[] = {"Guide",
                                 "新闻",
                                 "Recipes &amp; Food",
                                 "开发 文档",
                                 "Music",
                                 "旅行 &quot;计划&quot;",
                                 "Tools",
                                 "学习 &lt;笔记&gt;",
                                 "Sports",
                                 "设计"};
  const std::string icon = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9h";
  std::string out =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file.\n     It will be read and "
      "overwritten.\n     DO NOT EDIT! -->\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
  out.reserve(16 << 20);
  const int per_folder = bookmarks / kFolders;
  int written = 0;
  // Folders come in chains of five: each holds its bookmarks, then the next.
  for (int f = 0; f < kFolders; ++f) {
    const int level = f % 5;
    const std::string indent(static_cast<std::size_t>(level + 1) * 4, ' ');
    out += fmt::format("{}<DT><H3 ADD_DATE=\"{}\" LAST_MODIFIED=\"{}\">{} {}</H3>\n{}<DL><p>\n", indent, 1600000000 + f,
                       1600000500 + f, kWords[f % 10], f, indent);
    const int count = f == kFolders - 1 ? bookmarks - written : per_folder;
    for (int b = 0; b < count; ++b, ++written) {
      out += fmt::format("{}    <DT><A HREF=\"https://site{}.example.com/{}?id={}\" ADD_DATE=\"{}\"", indent,
                         written % 997, f, written, 1600000000 + written);
      if (written % 7 == 0) out += fmt::format(" ICON=\"{}\"", icon);
      out += fmt::format(">{} {} #{}</A>\n", kWords[written % 10], kWords[(written / 10) % 10], written);
      if (written % 11 == 0)
        out += fmt::format("{}    <DD>Notes about page {} &amp; why it matters\n", indent, written);
    }
    if (level == 4 || f == kFolders - 1) {
      for (int l = level; l >= 0; --l) out += std::string(static_cast<std::size_t>(l + 1) * 4, ' ') + "</DL><p>\n";
    }
  }
  out += "</DL><p>\n";
  return out;
}

struct Figures {
  double seconds = 0;
  double extra = 0;  // a second time, where the run has one
  long peak_kb = 0;
};

// Runs `work` in a child process with stdout sent to /dev/null; its times
// and its peak resident memory.
template <class F>
Figures in_child(F work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) fail("pipe");
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    close(pipe_fds[0]);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    std::pair<double, double> times = work();
    if (write(pipe_fds[1], &times, sizeof times) != sizeof times) std::_Exit(2);
    std::_Exit(0);
  }
  close(pipe_fds[1]);
  std::pair<double, double> times{0, 0};
  if (read(pipe_fds[0], &times, sizeof times) != sizeof times) fail("the measuring child failed");
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the measuring child failed");
  return {times.first, times.second, usage.ru_maxrss};
}

db::Connection fresh_db(const fs::path& path, std::string& space_id) {
  fs::remove(path);
  fs::remove(path.string() + "-wal");
  fs::remove(path.string() + "-shm");
  auto opened = open_encrypted_db(path);
  if (!opened) fail(fmt::format("open: {}", opened.error().what()));
  db::Connection conn = std::move(opened).value();
  if (!init_schema(conn).ok()) fail("schema");
  auto space = db::create_space(conn, CreateSpaceRequest{.name = "bench"});
  if (!space.ok()) fail("space: " + space.error().message);
  space_id = space->id;
  return conn;
}

// The floor: the parse, then one bare INSERT per item, depth first, the
// indexes built after the rows as the import builds them for `rows`.
std::pair<double, double> floor_run(const std::string& text, const fs::path& db_path, std::size_t rows) {
  std::string space;
  db::Connection conn = fresh_db(db_path, space);
  const auto start = std::chrono::steady_clock::now();
  // Built as the import builds it: a browser's file by the common-shape
  // builder, each link's DT kept bare.
  app::html::Document document(text);
  const std::string now = current_timestamp();
  db::ImportCacheScope cache(conn, text.size());
  conn.execute_batch("BEGIN");
  db::DeferredIndexes indexes(conn, rows);
  db::ImportWriter writer(conn);
  struct Pending {
    Node dl;
    std::optional<std::string> parent;
  };
  std::vector<Pending> stack{{document.root().first_descendant("dl"), std::nullopt}};
  while (!stack.empty()) {
    Pending next = std::move(stack.back());
    stack.pop_back();
    std::int32_t order = 0;
    for (std::size_t i = 0; i < next.dl.child_count(); ++i) {
      Node dt = next.dl.child(i);
      if (!dt.is("dt")) continue;
      std::optional<std::string_view> parent;
      if (next.parent) parent = *next.parent;
      auto insert = [&](std::string_view id, std::string_view title, std::optional<std::string_view> url,
                        std::optional<std::string_view> icon, bool folder) {
        auto ok = writer.insert({.id = id,
                                 .parent_id = parent,
                                 .title = title,
                                 .url = url,
                                 .favicon = icon,
                                 .add_date = 0,
                                 .is_folder = folder,
                                 .sort_order = order++,
                                 .now = now,
                                 .space_id = space});
        if (!ok.ok()) fail("insert: " + ok.error());
      };
      if (auto link = dt.pruned_link()) {
        insert(generate_id(), link->title, link->href, link->icon, false);
        continue;
      }
      for (std::size_t j = 0; j < dt.child_count(); ++j) {
        Node head = dt.child(j);
        const bool folder = head.is("h3");
        if (!folder && !head.is("a")) continue;
        const std::string id = generate_id();
        insert(id, head.descendant_text(), folder ? std::nullopt : head.attribute("href"),
               folder ? std::nullopt : head.attribute("icon"), folder);
        if (folder) {
          if (Node inner = dt.first_descendant("dl")) stack.push_back({inner, id});
        }
        break;
      }
    }
  }
  indexes.rebuild();
  conn.execute_batch("COMMIT");
  return {seconds_since(start), 0};
}

// The command's reading of `file`: read, parsed into items, traced.
std::pair<double, double> parse_run(const fs::path& file) {
  const auto start = std::chrono::steady_clock::now();
  auto text = app::commands::read_import_file(file.string());
  if (!text.ok()) fail("read: " + text.error().reason);
  app::html::TraceBuffer trace(STDOUT_FILENO);
  auto items = app::html::parse_bookmarks_html(*text, trace);
  if (!items.ok()) fail("parse: " + items.error());
  return {seconds_since(start), 0};
}

using bench::AppUnderTest;

// `file` imported through the command into the space `space` of the
// database: the command's time and its answer.
std::pair<double, app::CommandResult> import_into(const fs::path& file, const fs::path& db_path,
                                                  const std::string& space) {
  AppUnderTest under_test(db_path);
  const auto start = std::chrono::steady_clock::now();
  auto result =
      under_test.call("import_bookmarks_from_file",
                      {{"filePath", file.string()}, {"options", nlohmann::json::object()}, {"spaceId", space}});
  return {seconds_since(start), std::move(result)};
}

// The same into a fresh database (its space in `space`).
std::pair<double, app::CommandResult> timed_import(const fs::path& file, const fs::path& db_path, std::string& space) {
  { fresh_db(db_path, space); }
  return import_into(file, db_path, space);
}

std::pair<double, double> import_run(const fs::path& file, const fs::path& db_path, std::string& space) {
  auto [seconds, result] = timed_import(file, db_path, space);
  if (!result.ok() || result.value().parse()["success"] != true) fail("import failed");
  return {seconds, 0};
}

// A crafted file through the command: its time; refused or not.
std::pair<double, double> crafted_run(const fs::path& file, const fs::path& db_path, std::string& outcome) {
  std::string space;
  auto [seconds, result] = timed_import(file, db_path, space);
  outcome = result.ok() ? result.value().text : result.error().value.dump();
  return {seconds, 0};
}

std::string crafted_file(std::string_view start, std::string_view unit) {
  std::string out(start);
  while (out.size() + unit.size() <= (1u << 20)) out += unit;
  return out;
}

// `buku` importing the file, when it is on the PATH: its time and peak
// memory, none when it is not installed (or ran past 15 minutes).
std::optional<Figures> buku_run(const fs::path& file, const fs::path& home) {
  const char* path_env = std::getenv("PATH");
  bool found = false;
  for (std::string_view rest = path_env ? path_env : ""; !rest.empty() && !found;) {
    const std::size_t colon = rest.find(':');
    found = ::access((fs::path(rest.substr(0, colon)) / "buku").c_str(), X_OK) == 0;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  if (!found) return std::nullopt;
  fs::create_directories(home);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execlp("buku", "buku", "--nostdin", "--tacit", "--np", "-i", file.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (seconds_since(start) > 900) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      return std::nullopt;
    }
    usleep(20000);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return Figures{seconds_since(start), 0, usage.ru_maxrss};
}

// The browser host saving a page a second while the import writes, each
// save waiting for its reply.
struct SavesBeside {
  int tried = 0;
  int answered_stored = 0;
  int found_stored = 0;  // in the database afterwards
  double longest_wait = 0;
  double import_seconds = 0;
};

SavesBeside saves_beside_import(const fs::path& file, const fs::path& host_program) {
  const fs::path db_path = database_path(testing::make_data_folder());
  std::string space;
  { fresh_db(db_path, space); }
  const auto start = std::chrono::steady_clock::now();
  pid_t importer = fork();
  if (importer < 0) fail("fork");
  if (importer == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    auto [seconds, result] = import_into(file, db_path, space);
    std::_Exit(result.ok() && result.value().parse()["success"] == true ? 0 : 1);
  }
  SavesBeside saves;
  bench::Host host = bench::spawn_host(host_program);
  bench::write_all(host.in, bench::frame(R"({"action":"ping"})"));
  bench::read_reply(host.out);
  int status = 0;
  for (bool importing = true; importing;) {
    const auto asked = std::chrono::steady_clock::now();
    bench::write_all(host.in, bench::save_request(fmt::format("https://during.example/{}", saves.tried++)));
    if (bench::saved(bench::read_reply(host.out))) ++saves.answered_stored;
    saves.longest_wait = std::max(saves.longest_wait, seconds_since(asked));
    if (waitpid(importer, &status, WNOHANG) == importer) {
      saves.import_seconds = seconds_since(start);
      importing = false;
    }
    std::this_thread::sleep_until(asked + std::chrono::seconds(1));
  }
  bench::finish(host);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the import beside the saves failed");
  auto conn = open_encrypted_db(db_path);
  if (!conn.ok()) fail("open");
  saves.found_stored =
      conn->query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE url LIKE 'https://during.example/%'");
  return saves;
}

std::pair<double, double> export_run(const fs::path& db_path, const std::string& space, const fs::path& out) {
  AppUnderTest under_test(db_path);
  auto start = std::chrono::steady_clock::now();
  auto tree =
      under_test.db->with([&](db::Connection& conn) { return db::build_bookmark_tree(conn, std::nullopt, space); });
  const double tree_seconds = seconds_since(start);
  if (!tree.ok()) fail("tree");
  under_test.ui.next_file = out.string();
  start = std::chrono::steady_clock::now();
  auto result = under_test.call_task("export_bookmarks", {{"spaceId", space}, {"spaceName", "bench"}});
  const double export_seconds = seconds_since(start);
  if (!result.ok()) fail("export failed");
  return {export_seconds, tree_seconds};
}

}  // namespace

int main(int argc, char** argv) {
  const int bookmarks = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (bookmarks < kFolders) fail(fmt::format("at least {} bookmarks", kFolders));
  const bool large = bookmarks > 200000;
  const int runs = large ? 1 : 3;
  const double time_target = large ? 12 : 1.5;
  const double memory_target_mb = large ? 800 : 300;
  const fs::path dir = fs::temp_directory_path() / fmt::format("tv_bench_import_{}", getpid());
  fs::create_directories(dir);
  // The browser host finds the database in the data folder of this HOME.
  testing::isolate_user_folders();
  std::signal(SIGPIPE, SIG_IGN);

  // The crafted files first: each refused, or read, in under a second.
  bool crafted_met = true;
  const std::pair<const char*, std::string> crafted[] = {
      {"disguised nesting", crafted_file("<!--><DL><p>", "<span title=\"</dl></span>\"></x><!-->")},
      {"searching end tags", crafted_file(
                                 "<DL><p>" +
                                     [] {
                                       std::string open;
                                       for (int i = 0; i < 1000; ++i) open += "<span>";
                                       return open;
                                     }(),
                                 "</x>")},
  };
  for (const auto& [name, content] : crafted) {
    const fs::path path = dir / "crafted.html";
    std::ofstream(path, std::ios::binary) << content;
    Figures best{1e9, 0, 0};
    std::string outcome;
    for (int run = 0; run < 3; ++run) {
      Figures c = in_child([&] {
        std::string text;
        auto times = crafted_run(path, dir / "crafted.db", text);
        std::ofstream(dir / "outcome.txt") << text;
        return times;
      });
      if (c.seconds < best.seconds) best = c;
    }
    std::getline(std::ifstream(dir / "outcome.txt"), outcome);
    std::printf("crafted 1 MB (%s): %.3f s (target < 1 s), peak %.1f MB: %s\n", name, best.seconds,
                best.peak_kb / 1024.0, outcome.c_str());
    crafted_met = crafted_met && best.seconds < 1;
  }

  const fs::path file = dir / "bookmarks.html";
  std::size_t file_bytes = 0;
  {
    const std::string text = generate_file(bookmarks);
    file_bytes = text.size();
    std::ofstream(file, std::ios::binary) << text;
  }
  std::printf("file: %d bookmarks in %d folders, %.1f MB\n", bookmarks, kFolders, file_bytes / 1e6);

  std::string space;
  // Runs alternate so that both see the same machine; the best of three counts.
  Figures floor_best{1e9, 0, 0}, import_best{1e9, 0, 0}, export_best{1e9, 1e9, 0}, parse_best{1e9, 0, 0};
  for (int run = 0; run < runs; ++run) {
    Figures p = in_child([&] { return parse_run(file); });
    if (p.seconds < parse_best.seconds) parse_best = p;
    Figures f = in_child([&] {
      std::ifstream in(file, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return floor_run(text, dir / "floor.db", static_cast<std::size_t>(bookmarks + kFolders));
    });
    Figures i = in_child([&] {
      std::string s;
      auto times = import_run(file, dir / "import.db", s);
      return times;
    });
    if (f.seconds < floor_best.seconds) floor_best = f;
    if (i.seconds < import_best.seconds) import_best = i;
  }
  fs::remove(dir / "floor.db");
  fs::remove(dir / "import.db");
  {
    // The space to export: imported once more, in this process's child.
    Figures i = in_child([&] {
      std::string s;
      auto times = import_run(file, dir / "export.db", s);
      std::ofstream(dir / "space.txt") << s;
      return times;
    });
    (void)i;
    std::ifstream(dir / "space.txt") >> space;
  }
  for (int run = 0; run < runs; ++run) {
    Figures e = in_child([&] { return export_run(dir / "export.db", space, dir / "export.html"); });
    if (e.seconds < export_best.seconds) export_best = e;
  }
  const std::optional<Figures> buku = buku_run(file, dir / "buku");
  std::optional<SavesBeside> saves;
  if (const fs::path host = bench::host_binary(); fs::exists(host)) saves = saves_beside_import(file, host);

  std::printf("floor (parse + bare inserts, the import's page cache): %.3f s, peak %.1f MB\n", floor_best.seconds,
              floor_best.peak_kb / 1024.0);
  std::printf("import (command, events, trace): %.3f s (target <= %.1f s), peak %.1f MB (target <= %.0f MB)\n",
              import_best.seconds, time_target, import_best.peak_kb / 1024.0, memory_target_mb);
  std::printf("import / floor: %.2fx (target <= 3x)\n", import_best.seconds / floor_best.seconds);
  std::printf("of the import, reading the file into items: %.3f s, peak %.1f MB; storing them: %.3f s\n",
              parse_best.seconds, parse_best.peak_kb / 1024.0, import_best.seconds - parse_best.seconds);
  if (buku) {
    std::printf("buku import of the same file: %.3f s, peak %.1f MB; import / buku: %.2fx\n", buku->seconds,
                buku->peak_kb / 1024.0, import_best.seconds / buku->seconds);
  } else {
    std::printf("buku import: not installed (or failed)\n");
  }
  if (saves) {
    std::printf(
        "browser host saving a page a second beside the import (%.1f s): %d of %d answered stored, %d found "
        "stored (target: every one), longest wait %.1f s\n",
        saves->import_seconds, saves->answered_stored, saves->tried, saves->found_stored, saves->longest_wait);
  } else {
    std::printf("browser host saves beside the import: the host was not built\n");
  }
  std::printf("tree build: %.3f s; export (tree, file, write): %.3f s; export / tree: %.2fx (target <= 2x)\n",
              export_best.extra, export_best.seconds, export_best.seconds / export_best.extra);
  fs::remove_all(dir);
  const bool saves_met = !saves || (saves->answered_stored == saves->tried && saves->found_stored == saves->tried);
  const bool met = crafted_met && saves_met && import_best.seconds <= time_target &&
                   import_best.seconds <= 3 * floor_best.seconds && import_best.peak_kb <= memory_target_mb * 1024 &&
                   export_best.seconds <= 2 * export_best.extra;
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return 0;
}

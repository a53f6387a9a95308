// Importing a large browser bookmark file through the real command (its
// progress events and its trace included): 100,000 bookmarks in 2,000
// folders nested up to 5 deep, titles mixing ASCII, Chinese and entities,
// one bookmark in 7 with an ICON data URI and one in 11 with a DD
// description (14-15 MB). Beside it, the floor of the same run: the HTML
// parse of the file plus bare prepared INSERTs of the same rows in one
// transaction. Then the export of the imported space against building its
// tree alone. Each measurement runs in a child process of its own, so its
// peak memory is its own.
//
// The floor runs with the same page cache as the import (sized for the
// file), so the ratio shows what the command adds.
//
// Targets: import under 1.5 s, at most 3x the floor and under 300 MB peak;
// export at most 2x the tree build.
//
// Usage: bench_import [bookmarks]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "app/bookmark_html/html_document.h"
#include "app/commands/bridge.h"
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
  static const char* kWords[] = {"Guide", "新闻", "Recipes &amp; Food", "开发 文档", "Music", "旅行 &quot;计划&quot;",
                                 "Tools", "学习 &lt;笔记&gt;", "Sports", "设计"};
  const std::string icon =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9h";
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
    out += fmt::format("{}<DT><H3 ADD_DATE=\"{}\" LAST_MODIFIED=\"{}\">{} {}</H3>\n{}<DL><p>\n", indent,
                       1600000000 + f, 1600000500 + f, kWords[f % 10], f, indent);
    const int count = f == kFolders - 1 ? bookmarks - written : per_folder;
    for (int b = 0; b < count; ++b, ++written) {
      out += fmt::format("{}    <DT><A HREF=\"https://site{}.example.com/{}?id={}\" ADD_DATE=\"{}\"",
                         indent, written % 997, f, written, 1600000000 + written);
      if (written % 7 == 0) out += fmt::format(" ICON=\"{}\"", icon);
      out += fmt::format(">{} {} #{}</A>\n", kWords[written % 10], kWords[(written / 10) % 10], written);
      if (written % 11 == 0) out += fmt::format("{}    <DD>Notes about page {} &amp; why it matters\n", indent, written);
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

// The floor: the parse, then one bare INSERT per item, depth first.
std::pair<double, double> floor_run(const std::string& text, const fs::path& db_path) {
  std::string space;
  db::Connection conn = fresh_db(db_path, space);
  const auto start = std::chrono::steady_clock::now();
  app::html::Document document(text);
  const std::string now = current_timestamp();
  db::ImportCacheScope cache(conn, text.size());
  conn.execute_batch("BEGIN");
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
      for (std::size_t j = 0; j < dt.child_count(); ++j) {
        Node head = dt.child(j);
        const bool folder = head.is("h3");
        if (!folder && !head.is("a")) continue;
        const std::string id = generate_id();
        const std::string title = head.descendant_text();
        std::optional<std::string_view> parent;
        if (next.parent) parent = *next.parent;
        auto ok = writer.insert({.id = id,
                                 .parent_id = parent,
                                 .title = title,
                                 .url = folder ? std::nullopt : head.attribute("href"),
                                 .favicon = folder ? std::nullopt : head.attribute("icon"),
                                 .add_date = 0,
                                 .is_folder = folder,
                                 .sort_order = order++,
                                 .now = now,
                                 .space_id = space});
        if (!ok.ok()) fail("insert: " + ok.error());
        if (folder) {
          if (Node inner = dt.first_descendant("dl")) stack.push_back({inner, id});
        }
        break;
      }
    }
  }
  conn.execute_batch("COMMIT");
  return {seconds_since(start), 0};
}

struct AppUnderTest {
  explicit AppUnderTest(const fs::path& db_path) {
    auto opened = open_encrypted_db(db_path);
    if (!opened) fail("open");
    if (!init_schema(*opened).ok()) fail("schema");
    db = std::make_shared<app::DbState>(std::move(opened).value());
    app.manage(db);
    app::hooks::install_commands(registry);
  }
  app::CommandResult call(const std::string& name, const nlohmann::json& args) {
    return (*registry.find(name))(app, args);
  }
  // A task command, with this thread serving its dialog.
  app::CommandResult call_task(const std::string& name, const nlohmann::json& args) {
    return ui.run_serving([&] { return call(name, args); });
  }

  app::platform::FakeEnv env;
  app::platform::FakeUi ui;
  boost::asio::io_context runtime;
  app::AppHandle app{std::make_shared<app::AppCore>(env, ui, runtime)};
  app::CommandRegistry registry;
  std::shared_ptr<app::DbState> db;
};

std::pair<double, double> import_run(const fs::path& file, const fs::path& db_path, std::string& space) {
  { fresh_db(db_path, space); }
  AppUnderTest under_test(db_path);
  const auto start = std::chrono::steady_clock::now();
  auto result = under_test.call("import_bookmarks_from_file",
                                {{"filePath", file.string()}, {"options", nlohmann::json::object()}, {"spaceId", space}});
  const double seconds = seconds_since(start);
  if (!result.ok() || result.value().parse()["success"] != true) fail("import failed");
  return {seconds, 0};
}

std::pair<double, double> export_run(const fs::path& db_path, const std::string& space, const fs::path& out) {
  AppUnderTest under_test(db_path);
  auto start = std::chrono::steady_clock::now();
  auto tree = under_test.db->with([&](db::Connection& conn) { return db::build_bookmark_tree(conn, std::nullopt, space); });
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
  const fs::path dir = fs::temp_directory_path() / fmt::format("tv_bench_import_{}", getpid());
  fs::create_directories(dir);
  const fs::path file = dir / "bookmarks.html";
  const std::string text = generate_file(bookmarks);
  std::ofstream(file, std::ios::binary) << text;
  std::printf("file: %d bookmarks in %d folders, %.1f MB\n", bookmarks, kFolders, text.size() / 1e6);

  std::string space;
  // Runs alternate so that both see the same machine; the best of three counts.
  Figures floor_best{1e9, 0, 0}, import_best{1e9, 0, 0}, export_best{1e9, 1e9, 0};
  for (int run = 0; run < 3; ++run) {
    Figures f = in_child([&] { return floor_run(text, dir / "floor.db"); });
    Figures i = in_child([&] {
      std::string s;
      auto times = import_run(file, dir / "import.db", s);
      return times;
    });
    if (f.seconds < floor_best.seconds) floor_best = f;
    if (i.seconds < import_best.seconds) import_best = i;
  }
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
  for (int run = 0; run < 3; ++run) {
    Figures e = in_child([&] { return export_run(dir / "export.db", space, dir / "export.html"); });
    if (e.seconds < export_best.seconds) export_best = e;
  }

  std::printf("floor (parse + bare inserts, the import's page cache): %.3f s, peak %.1f MB\n", floor_best.seconds,
              floor_best.peak_kb / 1024.0);
  std::printf("import (command, events, trace): %.3f s (target < 1.5 s), peak %.1f MB\n", import_best.seconds,
              import_best.peak_kb / 1024.0);
  std::printf("import / floor: %.2fx (target <= 3x); peak target < 300 MB\n", import_best.seconds / floor_best.seconds);
  std::printf("tree build: %.3f s; export (tree, file, write): %.3f s; export / tree: %.2fx (target <= 2x)\n",
              export_best.extra, export_best.seconds, export_best.seconds / export_best.extra);
  fs::remove_all(dir);
  const bool met = import_best.seconds < 1.5 && import_best.seconds <= 3 * floor_best.seconds &&
                   import_best.peak_kb < 300 * 1024 && export_best.seconds <= 2 * export_best.extra;
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return 0;
}

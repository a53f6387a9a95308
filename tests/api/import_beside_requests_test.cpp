// An import writes all its rows in one transaction, which holds the write
// lock for seconds at a large file. Meanwhile the app's reads answer from the
// state before it, and its changes wait for it and are then stored.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/shell/hooks.h"
#include "tests/api/api_fixture.h"
#include "tests/support/fake_app.h"
#include "tests/support/statement_steps.h"

namespace tessaravine::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::vector<std::string> titles(const RawResponse& reply) {
  std::vector<std::string> out;
  EXPECT_EQ(reply.status, 200) << reply.body;
  if (reply.status != 200) return out;
  for (const auto& item : json::parse(reply.body)) out.push_back(item["title"]);
  return out;
}

// The window's side, in memory: `on_event` sees each event on the thread
// that emits it, the import's own while its transaction is open.
class WatchedUi : public app::platform::FakeUi {
 public:
  std::function<void(const std::string& name, const std::string& payload)> on_event;
  void deliver_event(const std::string& name, const std::string& payload) override {
    if (on_event) on_event(name, payload);
    FakeUi::deliver_event(name, payload);
  }
};

class ImportBesideRequests : public ApiTest {
 protected:
  ImportBesideRequests() {
    app.manage(db_handle());
    app::hooks::install_commands(registry);
  }

  // A bookmark file of `count` links titled "wombat imported N".
  std::filesystem::path bookmark_file(int count) {
    auto file = files.path() / fmt::format("bookmarks-{}.html", count);
    std::ofstream out(file);
    out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (int i = 0; i < count; ++i)
      out << fmt::format("<DT><A HREF=\"https://i.example/{}\">wombat imported {}</A>\n", i, i);
    out << "</DL><p>\n";
    return file;
  }

  app::CommandResult import(const std::filesystem::path& file) {
    return (*registry.find("import_bookmarks_from_file"))(
        app, {{"filePath", file.string()}, {"options", json::object()}, {"spaceId", space()}});
  }

  TempDir files;
  app::platform::FakeEnv env;
  WatchedUi ui;
  boost::asio::io_context runtime;
  app::AppHandle app{std::make_shared<app::AppCore>(env, ui, runtime)};
  app::CommandRegistry registry;
};

TEST_F(ImportBesideRequests, ReadsAnswerFromTheStateBeforeAndChangesWaitForIt) {
  add("wombat kept");
  const auto file = bookmark_file(120);
  const std::string space_query = "space_id=" + space();
  std::future<RawResponse> change;
  bool seen_inside = false;
  ui.on_event = [&](const std::string& name, const std::string& payload) {
    // The first progress of the writing, with its rows written but not committed.
    if (name != "import-progress" || seen_inside || json::parse(payload)["stage"] != "importing") return;
    seen_inside = true;
    EXPECT_EQ(titles(get("/api/bookmarks?" + space_query)), (std::vector<std::string>{"wombat kept"}));
    EXPECT_EQ(titles(get("/api/bookmarks/search?query=wombat&" + space_query)),
              (std::vector<std::string>{"wombat kept"}));
    EXPECT_NE(get("/api/bookmarks/stats?" + space_query).body.find(R"("totalBookmarks":1,)"), std::string::npos);
    change = std::async(std::launch::async, [&] {
      return call("POST", "/api/bookmarks",
                  json({{"title", "saved meanwhile"}, {"url", "https://m.example/"}, {"isFolder", false}}).dump());
    });
    // It waits for the import's write rather than failing.
    EXPECT_EQ(change.wait_for(200ms), std::future_status::timeout);
  };

  auto imported = import(file);
  ASSERT_TRUE(imported.ok());
  EXPECT_EQ(imported.value().parse()["bookmarksCount"], 120);
  ASSERT_TRUE(seen_inside);
  EXPECT_EQ(change.get().status, 201);
  EXPECT_EQ(titles(get("/api/bookmarks/search?query=meanwhile&" + space_query)),
            (std::vector<std::string>{"saved meanwhile"}));
  EXPECT_NE(get("/api/bookmarks/stats?" + space_query).body.find(R"("totalBookmarks":122,)"), std::string::npos);
}

// The import takes its rows into the text index before it answers: the
// first search after it reads the index, not each row written.
TEST_F(ImportBesideRequests, TheFirstSearchAfterAnImportReadsTheIndex) {
  constexpr int kRows = 4000;
  ASSERT_TRUE(import(bookmark_file(kRows)).ok());
  std::size_t found = 0;
  std::int64_t steps = 0;
  (void)db().read([&](db::Connection& c) -> Result<void> {
    steps = steps_of(c, [&] {
      auto rows = db::search_bookmarks(c, {.space_id = space(), .query = "3999", .limit = -1});
      ASSERT_TRUE(rows.ok());
      found = rows->size();
    });
    return {};
  });
  EXPECT_EQ(found, 1u);
  EXPECT_LT(steps, kRows) << "the search read the imported rows one by one";
}

}  // namespace
}  // namespace tessaravine::testing

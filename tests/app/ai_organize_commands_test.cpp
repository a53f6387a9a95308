// The AI organisation commands, called through the command registry as the
// page calls them, over a temporary database and a loopback stand-in for the
// chat-completion service.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/ai/chat.h"
#include "app/ai/organize_prompts.h"
#include "app/commands/ai_organize_commands.h"
#include "app/commands/bridge.h"
#include "app/platform/fake/fake_platform.h"
#include "app/core/db_state.h"
#include "app/shell/hooks.h"
#include "shared/db/bookmarks.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "shared/db/spaces.h"
#include "shared/util/logging.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/run_command.h"
#include "tests/support/sandbox.h"

namespace tessaravine::app {
namespace {

using nlohmann::json;
using testing::FakeChatServer;
using testing::ScriptedReply;

// Runs the AI organisation commands end to end. A test builds a bookmark tree, scripts the chat
// service's replies, calls commands by name with JSON arguments, and then checks the answer, the
// requests the server received and the rows left in the database. Tests and commands share one
// `DbState`, so a test sees what a command wrote and takes the same lock. The AI steps refuse to
// run until `configure` has saved settings, so tests start a server and configure its address
// first. Analyse, phase 1 and phase 2 only produce suggestions; the two apply commands change the
// tree.
class AiOrganize : public ::testing::Test {
 protected:
  // The data directory is set and the schema created before `DbState` takes over the connection,
  // so the commands meet a ready database. The checks are EXPECT because googletest's ASSERT
  // macros can't be used in a constructor.
  AiOrganize() {
    app.set_data_dir(data.path());
    auto opened = open_encrypted_db(data.path() / "tessaravine.db");
    EXPECT_TRUE(opened.ok());
    EXPECT_TRUE(init_schema(*opened).ok());
    // Held by the fixture and handed to `app` as well: `sql` and the commands then work on one
    // connection behind one lock. Triggers and damaged rows set up through `sql` therefore affect
    // the commands too.
    db = std::make_shared<DbState>(std::move(opened).value());
    app.manage(db);
    hooks::install_commands(registry);
  }

  // Runs `work(connection)` under the lock; fails the test on an error.
  template <class F>
  auto sql(F&& work) {
    // `work` may return nothing, a plain value or a `Result`. The three branches turn each into a
    // `Result`, so that one check below covers them all.
    auto result = db->with([&](db::Connection& c) {
      using T = std::decay_t<decltype(work(c))>;
      // `T` comes from `decltype`, which doesn't run `work`; the call happens once, in the branch
      // chosen at compile time.
      if constexpr (std::is_same_v<T, void>) {
        work(c);
        // A `Result` needs a value to carry, so work that returns nothing yields a dummy 0 that
        // callers ignore.
        return Result<int>(0);
      } else if constexpr (requires(T t) { t.ok(); }) {
        // A `Result` is passed on as it is. Wrapping it would hide the store's error inside an
        // outer success.
        return work(c);
      } else {
        return Result<T>(work(c));
      }
    });
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().display());
    return std::move(result).value();
  }

  // Looks up the default space anew for each test; helpers put rows there unless a test names
  // another space.
  void SetUp() override {
    space = sql([](db::Connection& c) { return db::get_default_space(c); }).id;
  }

  std::string add(const std::string& title, std::optional<std::string> parent = std::nullopt, bool folder = false,
                  std::optional<std::string> in_space = std::nullopt) {
    CreateBookmarkRequest request;
    request.title = title;
    request.parent_id = std::move(parent);
    request.is_folder = folder;
    if (!folder) request.url = "https://" + title + ".example.com/page";
    return sql([&](db::Connection& c) { return db::create_bookmark(c, in_space.value_or(space), request); }).id;
  }
  std::string folder(const std::string& title, std::optional<std::string> parent = std::nullopt,
                     std::optional<std::string> in_space = std::nullopt) {
    return add(title, std::move(parent), true, std::move(in_space));
  }
  // Gives nullopt for a row at the top level, where `parent_id` is NULL.
  std::optional<std::string> parent_of(const std::string& id) {
    return sql([&](db::Connection& c) {
      return c.query_scalar<std::optional<std::string>>("SELECT parent_id FROM bookmarks WHERE id = ?1", id);
    });
  }
  int sort_order_of(const std::string& id) {
    return sql(
        [&](db::Connection& c) { return c.query_scalar<int>("SELECT sort_order FROM bookmarks WHERE id = ?1", id); });
  }
  // Counts folders in every space, so an unchanged count also shows that nothing was made in
  // another space.
  int folder_count() {
    return sql(
        [](db::Connection& c) { return c.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 1"); });
  }
  // The id of the folder titled `title` under the parent (top level: none).
  std::string folder_id(const std::string& title, std::optional<std::string> parent = std::nullopt) {
    return sql([&](db::Connection& c) {
      // `IS` rather than `=`, because with no parent the second argument is NULL and `= NULL`
      // matches no row. The title is compared exactly, so finding "Case" also proves that blanks
      // around it weren't stored.
      return c.query_scalar<std::string>(
          "SELECT id FROM bookmarks WHERE is_folder = 1 AND title = ?1 AND parent_id IS ?2", title, parent);
    });
  }

  // Goes through the registry, so argument parsing and the conversion to JSON are tested together
  // with the command itself.
  CommandResult call(const std::string& name, const json& args) {
    return testing::run_command(registry, app, name, args);
  }
  json ok(const std::string& name, const json& args) {
    auto result = call(name, args);
    EXPECT_TRUE(result.ok()) << name << ": " << (result.ok() ? "" : result.error().value.dump());
    // On failure the test is marked failed and a null value returned, so the caller's comparisons
    // still run and report instead of parsing an error.
    return result.ok() ? result.value().parse() : json();
  }
  // The answer's own text, keys in the record's order.
  std::string text(const std::string& name, const json& args) {
    // Parsed JSON objects sort their keys, so comparing them can't show a wrong order.
    // "foldersCreated" before "bookmarksMoved" is not alphabetical and is only visible in the raw
    // text.
    auto result = call(name, args);
    EXPECT_TRUE(result.ok()) << name << ": " << (result.ok() ? "" : result.error().value.dump());
    return result.ok() ? result.value().text : std::string();
  }
  // The reverse of `ok`: it demands an error and returns its JSON value, which is an object for
  // errors from the command body and a plain string for bad arguments.
  json failure(const std::string& name, const json& args) {
    auto result = call(name, args);
    EXPECT_FALSE(result.ok()) << name << " answered " << (result.ok() ? result.value().text : "");
    return result.ok() ? json() : result.error().value;
  }
  static json validation(const std::string& message) { return {{"code", "VALIDATION_ERROR"}, {"message", message}}; }

  void configure(const std::string& url) {
    // Settings are saved through the command itself, which answers null. The model name "m" comes
    // back in the request bodies that the tests compare.
    EXPECT_EQ(ok("set_ai_config", {{"config", {{"apiUrl", url}, {"apiKey", "sk-test"}, {"modelName", "m"}}}}), nullptr);
  }

  // The body the client sends for these texts and options.
  static std::string request_body(std::string_view system_text, const std::string& user_text, float temperature) {
    return ai::chat_request_body("m", system_text, user_text, ai::ChatOptions{std::nullopt, temperature});
  }

  // Members are destroyed in reverse order, so the temporary directory, declared first, goes last,
  // after the database inside it has been released.
  testing::TempDir data;
  platform::FakeEnv env;
  platform::FakeUi ui;
  boost::asio::io_context runtime;
  // Built from `env`, `ui` and `runtime`, which must stay declared above it so that they exist
  // first and outlive it.
  AppHandle app{std::make_shared<AppCore>(env, ui, runtime)};
  std::shared_ptr<DbState> db;
  std::string space;
  CommandRegistry registry;
};

TEST_F(AiOrganize, OnePassAnalyseThenApplyTwiceReusesTheFolders) {
  // Dev/Web holds vite and react; news sits at the top level.
  const std::string dev = folder("Dev");
  const std::string web = folder("Web", dev);
  const std::string vite = add("vite", web);
  const std::string react = add("react", web);
  const std::string news = add("news");
  // Only vite gets a description, so the expected prompt covers an entry with that line and
  // entries without it.
  sql([&](db::Connection& c) { c.execute("UPDATE bookmarks SET description = 'Build tool' WHERE id = ?1", vite); });

  // The reply has four moves, but the last sends news to "Nowhere", a path the suggested tree
  // doesn't contain. Three moves can therefore count when this is applied.
  const std::string suggestion =
      json{{"suggestedStructure",
            {{{"name", "Frontend"},
              {"children", {{{"name", "Tools"}, {"children", json::array()}, {"bookmarkIds", {vite}}}}},
              {"bookmarkIds", {react}}},
             {{"name", "Reading"}, {"children", json::array()}, {"bookmarkIds", {news}}}}},
           {"bookmarkMoves",
            {{{"bookmarkId", vite}, {"targetPath", {"Frontend", "Tools"}}},
             {{"bookmarkId", react}, {"targetPath", {"Frontend"}}},
             {{"bookmarkId", news}, {"targetPath", {"Reading"}}},
             {{"bookmarkId", news}, {"targetPath", {"Nowhere"}}}}}}
          .dump();
  // The JSON sits in a code fence after a line of chat, so the parser has to find it inside the
  // reply.
  FakeChatServer server({FakeChatServer::ok("Here you go:\n```json\n" + suggestion + "\n```")});
  configure(server.base_url());

  // The folder stands for its bookmarks; the repeated vite is listed once.
  json result = ok("ai_organize_analyze", {{"bookmarkIds", {dev, news, vite, "no-such-id"}}, {"locale", "en-US"}});
  // The whole suggestion comes back, including the move to "Nowhere": analysing doesn't check
  // moves against the tree, applying does.
  EXPECT_EQ(result, json::parse(suggestion));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/chat/completions");
  // Entries follow the order of the walk. Optional lines are left out when there is nothing to
  // say: react has no description, and news, at the top level, has no current location.
  const std::string user_text =
      "Please organize the following 3 bookmarks:\n\n"
      "1. [ID: " +
      vite +
      "]\n   Title: vite\n   URL: https://vite.example.com/page\n   Description: Build tool\n"
      "   Current Location: Dev/Web\n\n"
      "2. [ID: " +
      react +
      "]\n   Title: react\n   URL: https://react.example.com/page\n   Current Location: Dev/Web\n\n"
      "3. [ID: " +
      news +
      "]\n   Title: news\n   URL: https://news.example.com/page\n\n"
      "\nPlease analyze the content and purpose of these bookmarks, and output the organization suggestion in JSON "
      "format.";
  // The locale "en-US" selects the "en" prompt.
  EXPECT_EQ(requests[0].body, request_body(ai::organize_system_prompt("en"), user_text, 0.3f));
  // Written out literally because the comparison above uses the same body builder on both sides.
  // It pins the temperature's text as 0.3, where a float widened to double could print as
  // 0.30000001192092896.
  EXPECT_TRUE(requests[0].body.ends_with(R"(,"model":"m","temperature":0.3})"));

  // Applying creates the three folders and moves each bookmark to the end;
  // the move to a path outside the tree is skipped.
  const int folders_before = folder_count();
  // An empty `parentId` means the top level, like leaving it out in the second call below:
  // "Frontend" is then found with no parent.
  json applied = ok("ai_organize_apply", {{"result", result}, {"parentId", ""}, {"spaceId", space}});
  EXPECT_EQ(applied, json::parse(R"({"foldersCreated":3,"bookmarksMoved":3})"));
  EXPECT_EQ(folder_count(), folders_before + 3);
  const std::string frontend = folder_id("Frontend");
  const std::string tools = folder_id("Tools", frontend);
  EXPECT_EQ(parent_of(vite), tools);
  EXPECT_EQ(parent_of(react), frontend);
  EXPECT_EQ(parent_of(news), folder_id("Reading"));
  // One more than the largest sort order in the folder: Tools (made with 0)
  // is already in Frontend; Tools was empty.
  EXPECT_EQ(sort_order_of(react), 1);
  EXPECT_EQ(sort_order_of(vite), 1);

  // Again: every folder is found, none is made.
  EXPECT_EQ(text("ai_organize_apply", {{"result", result}, {"spaceId", space}}),
            R"({"foldersCreated":0,"bookmarksMoved":3})");
  EXPECT_EQ(folder_count(), folders_before + 3);
  EXPECT_EQ(parent_of(vite), tools);
}

// The two-phase path as the page drives it: one request for the folder structure, one request per
// batch to assign bookmarks, then a single apply of the combined result.
TEST_F(AiOrganize, TwoPhaseRunInThreeBatches) {
  const std::string inbox = folder("Inbox");
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i) ids.push_back(add("site" + std::to_string(i), inbox));

  FakeChatServer server;
  // Replies are used in the order pushed, so the structure must come before the batches. "Even"
  // and "Odd" have no "children" key, which the command fills in as an empty list.
  server.push(FakeChatServer::ok(R"({"structure":[{"name":"Sites","children":[{"name":"Even"},{"name":"Odd"}]}]})"));
  // Each batch assigns its bookmarks by parity.
  for (int batch = 0; batch < 3; ++batch) {
    json assignments = json::array();
    // Batches of 50 over 120 bookmarks cover 0 to 49, 50 to 99 and 100 to 119; `std::min` cuts the
    // last one to 20.
    for (int i = batch * 50; i < std::min(120, batch * 50 + 50); ++i) {
      assignments.push_back({{"bookmarkId", ids[i]}, {"folderPath", i % 2 == 0 ? "Sites/Even" : "Sites/Odd"}});
    }
    server.push(FakeChatServer::ok(json{{"assignments", assignments}}.dump()));
  }
  configure(server.base_url());

  json structure = ok("ai_organize_phase1", {{"bookmarkIds", {inbox}}, {"locale", "zh-CN"}});
  EXPECT_EQ(
      structure,
      json::parse(
          R"({"structure":[{"name":"Sites","children":[{"name":"Even","children":[]},{"name":"Odd","children":[]}]}]})"));
  // Fetching the briefs contacts no service, which is why only four requests are expected later.
  // Their order must match `ids` for the slices below to line up with the scripted replies.
  json briefs = ok("get_bookmarks_brief_for_analysis", {{"bookmarkIds", {inbox}}});
  ASSERT_EQ(briefs.size(), 120u);
  EXPECT_EQ(briefs[0], json({{"id", ids[0]}, {"title", "site0"}, {"domain", "site0.example.com"}}));

  const json folders = {"Sites", "Sites/Even", "Sites/Odd"};
  json assignments = json::array();
  for (int batch = 0; batch < 3; ++batch) {
    // Copies a range of the array. The end is limited to 120 because an iterator beyond the last
    // element would be invalid.
    json slice(briefs.begin() + batch * 50, briefs.begin() + std::min(120, batch * 50 + 50));
    json input = {{"folders", folders}, {"bookmarks", slice}, {"batchIndex", batch}, {"totalBatches", 3}};
    json reply = ok("ai_organize_phase2_batch", {{"input", input}, {"locale", "zh-CN"}});
    // Each batch answers only for its own bookmarks, so the caller has to join the lists before
    // applying them.
    for (auto& a : reply["assignments"]) assignments.push_back(a);
  }

  auto requests = server.requests();
  // One phase 1 request and three batches. ASSERT, because the lines below index into the list.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(requests[0].body.ends_with(R"(,"model":"m","temperature":0.3})"));
  // The search text has a backslash followed by n, because a line break inside the JSON body is
  // escaped.
  EXPECT_NE(
      requests[0].body.find("请根据以下 120 个书签生成合适的文件夹分类结构：\\n\\n- site0 (site0.example.com)\\n"),
      std::string::npos);
  for (int batch = 0; batch < 3; ++batch) {
    const std::string& body = requests[1 + batch].body;
    // Phase 2 is sent at 0.2, whereas the structure request above used 0.3.
    EXPECT_TRUE(body.ends_with(R"(,"model":"m","temperature":0.2})"));
    // Rebuilds the input independently of the briefs, so a wrong title, domain or order in what
    // the command sent shows up as a different body.
    Phase2Input input{{"Sites", "Sites/Even", "Sites/Odd"}, {}, batch, 3};
    for (int i = batch * 50; i < std::min(120, batch * 50 + 50); ++i) {
      input.bookmarks.push_back({ids[i], "site" + std::to_string(i), "site" + std::to_string(i) + ".example.com"});
    }
    EXPECT_EQ(body, request_body(ai::phase2_system_prompt("zh"), ai::build_phase2_user_prompt(input, "zh"), 0.2f));
  }

  // A null `parentId` also means the top level. The three folders are Sites, Even and Odd.
  json applied = ok("ai_organize_apply_two_phase",
                    {{"result", {{"structure", structure["structure"]}, {"assignments", assignments}}},
                     {"parentId", nullptr},
                     {"spaceId", space}});
  EXPECT_EQ(applied, json::parse(R"({"foldersCreated":3,"bookmarksMoved":120})"));
  const std::string sites = folder_id("Sites");
  EXPECT_EQ(parent_of(ids[0]), folder_id("Even", sites));
  EXPECT_EQ(parent_of(ids[119]), folder_id("Odd", sites));
  // Even numbers run 0, 2, ... 118, so `ids[118]` is number 60 of them. The first row moved into
  // an empty folder gets 1, not 0, so its order equals its position.
  EXPECT_EQ(sort_order_of(ids[118]), 60);  // the 60th of the even ones
}

TEST_F(AiOrganize, AtMost150BookmarksInOnePass) {
  FakeChatServer server;
  // The fallback answers requests that have no queued reply, so the test needn't say how many will
  // be sent.
  server.set_fallback(FakeChatServer::ok(R"({"suggestedStructure":[],"bookmarkMoves":[]})"));
  configure(server.base_url());
  const std::string top = folder("Top");
  const std::string inner = folder("Inner", top);
  // 100 directly in Top and 50 in Inner make exactly 150, the largest number allowed, and show
  // that nested bookmarks count.
  for (int i = 0; i < 100; ++i) add("a" + std::to_string(i), top);
  for (int i = 0; i < 50; ++i) add("b" + std::to_string(i), inner);
  // 150 below one folder pass; selected twice they still count once.
  EXPECT_EQ(text("ai_organize_analyze", {{"bookmarkIds", {top, inner}}, {"locale", "en"}}),
            R"({"suggestedStructure":[],"bookmarkMoves":[]})");
  // The 151st bookmark. It lies two levels down, yet selecting Top alone is now refused.
  const std::string extra = add("one-more", inner);
  EXPECT_EQ(failure("ai_organize_analyze", {{"bookmarkIds", {top}}, {"locale", "en"}}),
            validation("单次最多整理 150 个书签"));
  // Still one: the refused call stopped before contacting the service.
  EXPECT_EQ(server.requests().size(), 1u);
  // Phase 1 has no such limit.
  server.set_fallback(FakeChatServer::ok(R"({"structure":[]})"));
  // `extra` also lies below `top`, so all 151 bookmarks go to phase 1 in one call.
  EXPECT_EQ(text("ai_organize_phase1", {{"bookmarkIds", {top, extra}}, {"locale", "en"}}), R"({"structure":[]})");
}

TEST_F(AiOrganize, ChecksComeInOrderAndNothingIsSentBeforeThem) {
  FakeChatServer server;
  // Empty contains a folder but no bookmark at any depth, so a selection of it has to be walked
  // before it proves to be empty.
  const std::string empty = folder("Empty");
  folder("Inner", empty);
  // No settings saved: the settings check comes before the selection's.
  for (const char* command : {"ai_organize_analyze", "ai_organize_phase1"}) {
    EXPECT_EQ(failure(command, {{"bookmarkIds", json::array()}, {"locale", "en"}}), validation("请先配置 AI API"));
  }
  // Phase 2 receives its bookmarks in the input rather than by selection, but needs the settings
  // just the same.
  EXPECT_EQ(
      failure("ai_organize_phase2_batch",
              {{"input",
                {{"folders", json::array()}, {"bookmarks", json::array()}, {"batchIndex", 0}, {"totalBatches", 1}}},
               {"locale", "en"}}),
      validation("请先配置 AI API"));
  configure(server.base_url());
  for (const char* command : {"ai_organize_analyze", "ai_organize_phase1"}) {
    EXPECT_EQ(failure(command, {{"bookmarkIds", json::array()}, {"locale", "en"}}), validation("请选择要整理的书签"));
    // Something was selected here, but it leads to no bookmark: one id is unknown and the other
    // folder holds only a folder. That has its own message, distinct from an empty selection.
    EXPECT_EQ(failure(command, {{"bookmarkIds", {"missing", empty}}, {"locale", "en"}}),
              validation("没有找到可分析的书签"));
  }
  // The same selection is no error for this command, which answers an empty list.
  EXPECT_EQ(ok("get_bookmarks_brief_for_analysis", {{"bookmarkIds", {"missing", empty}}}), json::array());
  EXPECT_TRUE(server.requests().empty());

  // Arguments are read before the body runs.
  EXPECT_EQ(failure("ai_organize_analyze", {{"bookmarkIds", {"a"}}}),
            json("invalid args `locale` for command `ai_organize_analyze`: command ai_organize_analyze missing "
                 "required key locale"));
  // A field absent inside an argument is reported against the argument that holds it.
  EXPECT_EQ(failure("ai_organize_apply", {{"result", {{"suggestedStructure", json::array()}}}, {"spaceId", space}}),
            json("invalid args `result` for command `ai_organize_apply`: missing field `bookmarkMoves`"));
}

TEST_F(AiOrganize, ServiceFailuresBecomeErrorsAndLeaveTheDatabaseFree) {
  const std::string one = add("one");
  FakeChatServer server;
  configure(server.base_url());
  // A reply whose message has no "content" at all. It must be told apart from empty content, which
  // is the second case below and counts as a parse error.
  json no_content = json::parse(FakeChatServer::chat_reply(""));
  no_content["choices"][0]["message"].erase("content");
  // Folders nested 5,000 deep.
  std::string deep = "{\"bookmarkMoves\":[],\"suggestedStructure\":";
  // Each round opens an array and an object and the second loop closes them. One round would give
  // [{"name":"n","children":[]}]. The JSON is well formed, so only its depth can be the reason for
  // refusing it.
  for (int i = 0; i < 5000; ++i) deep += "[{\"name\":\"n\",\"children\":";
  deep += "[]";
  for (int i = 0; i < 5000; ++i) deep += "}]";
  deep += "}";
  // Only the start of the message is compared, because the rest may quote the reply or the
  // library's own wording.
  struct Case {
    ScriptedReply reply;
    std::string message_start;
  };
  // The first four replies arrive properly but their content can't be parsed. The last three fail
  // earlier: no content, an HTTP error whose type and message are joined, and a body that isn't a
  // chat completion.
  const Case cases[] = {
      {FakeChatServer::ok("I can't help with that."),
       "解析 AI 响应失败: expected value at line 1 column 1. 原始内容: I can't"},
      {FakeChatServer::ok(""), "解析 AI 响应失败: EOF while parsing a value"},
      {FakeChatServer::ok(std::string(3'000'000, 'x')), "解析 AI 响应失败: expected value"},
      {FakeChatServer::ok(deep), "解析 AI 响应失败: recursion limit exceeded"},
      {{200, no_content.dump()}, "AI 未返回有效内容"},
      {{500, R"({"error":{"message":"overloaded","type":"server_error"}})"}, "AI 请求失败: server_error: overloaded"},
      {{200, "not a reply"}, "AI 请求失败: failed to deserialize api response: "},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    json error = failure("ai_organize_analyze", {{"bookmarkIds", {one}}, {"locale", "zh"}});
    // Failures of the service carry the same code as bad input; only the message tells them apart.
    EXPECT_EQ(error["code"], "VALIDATION_ERROR");
    // The printed error is cut to 300 bytes, since one case has a reply of three million
    // characters.
    EXPECT_TRUE(error["message"].get<std::string>().starts_with(c.message_start)) << error.dump().substr(0, 300);
    // The lock is free again at once.
    EXPECT_FALSE(db->poisoned());
    // Reads the database right after the failure, which couldn't work if the failed command still
    // held the lock.
    EXPECT_EQ(ok("get_bookmarks_brief_for_analysis", {{"bookmarkIds", {one}}}).size(), 1u);
  }

  // A slow service meets the time limit; a stopped one can't be reached.
  server.push(FakeChatServer::ok(R"({"structure":[]})", std::chrono::seconds(5)));
  net::HttpOptions quick;
  quick.total_timeout = std::chrono::milliseconds(300);
  // Calls the command's function directly, because a call through the registry carries only JSON
  // arguments and couldn't pass these HTTP options.
  auto slow = testing::await_answer<Phase1Result>(
      runtime, [&](auto answer) { commands::ai_organize_phase1(app, *db, {one}, "en", answer, quick); });
  // Two conditions: an answer arrived at all, and it is an error.
  ASSERT_TRUE(slow && !slow->ok());
  EXPECT_TRUE(slow->error().message.starts_with("AI 请求失败: http error: ")) << slow->error().message;
  server.stop();
  // Takes no database argument, since the bookmarks travel in the input. The server is already
  // stopped, so the connection itself fails, with the same message start as a timeout.
  auto down = testing::await_answer<Phase2Result>(runtime, [&](auto answer) {
    commands::ai_organize_phase2_batch(app, Phase2Input{{"A"}, {{one, "one", "x"}}, 0, 1}, "en", answer, quick);
  });
  ASSERT_TRUE(down && !down->ok());
  EXPECT_TRUE(down->error().message.starts_with("AI 请求失败: http error: ")) << down->error().message;
}

TEST_F(AiOrganize, SelectionWalkOrderAndLoopingParentLinks) {
  // f holds x, s (holding y), z; w is selected after f.
  const std::string f = folder("f");
  const std::string x = add("x", f);
  const std::string s = folder("s", f);
  const std::string y = add("y", s);
  const std::string z = add("z", f);
  const std::string w = add("w");
  // Reduces a selection to its titles in the order returned, so an expected walk reads as a short
  // list.
  auto titles = [&](const json& ids) {
    std::vector<std::string> out;
    for (const auto& brief : ok("get_bookmarks_brief_for_analysis", {{"bookmarkIds", ids}}))
      out.push_back(brief["title"]);
    return out;
  };
  // A folder is walked in depth where it stands among its siblings: y, inside s, comes between x
  // and z.
  EXPECT_EQ(titles({f, w}), (std::vector<std::string>{"x", "y", "z", "w"}));
  // The first appearance decides the place. y is taken first, f then adds x and z, and s and the
  // second f add nothing.
  EXPECT_EQ(titles({y, f, s, f}), (std::vector<std::string>{"y", "x", "z"}));

  // Damaged data: f and s are each other's parent. The walks still end.
  sql([&](db::Connection& c) { c.execute("UPDATE bookmarks SET parent_id = ?1 WHERE id = ?2", s, f); });
  // Going down from f reaches s and then f again, which is skipped as already visited, so each
  // bookmark is listed once.
  EXPECT_EQ(titles({f}), (std::vector<std::string>{"x", "y", "z"}));
  FakeChatServer server({FakeChatServer::ok(R"({"suggestedStructure":[],"bookmarkMoves":[]})")});
  configure(server.base_url());
  ok("ai_organize_analyze", {{"bookmarkIds", {y}}, {"locale", "en"}});
  ASSERT_EQ(server.requests().size(), 1u);
  // The location is built upwards from y: s, then f, then s again, where it stops. The names are
  // then put in order from the top, "f/s".
  EXPECT_NE(server.requests()[0].body.find("Current Location: f/s\\n"), std::string::npos) << server.requests()[0].body;
}

TEST_F(AiOrganize, ApplyRefusesAnotherSpacesRowsAndSkipsMovesThatWouldBreakTheTree) {
  const std::string work = folder("Work");
  const std::string sub = folder("Sub", work);
  const std::string kept = add("kept", sub);
  const std::string other_space = sql([](db::Connection& c) {
                                    return db::create_space(c, CreateSpaceRequest{"Other", {}, {}});
                                  }).id;
  const std::string foreign = add("foreign", std::nullopt, false, other_space);
  // Same title as the folder in this space, to show that looking up a path doesn't cross into
  // another space.
  const std::string work_elsewhere = folder("Work", std::nullopt, other_space);

  // A result that names a row of another space was made for another space:
  // refused whole, nothing made or moved, by either apply.
  const int folders_before = folder_count();
  // The first move is valid and stands before the foreign one, so applying moves one by one
  // without undoing them would already have shifted Sub.
  json foreign_move = {{"suggestedStructure", {{{"name", "Elsewhere"}}}},
                       {"bookmarkMoves",
                        {{{"bookmarkId", sub}, {"targetPath", {"Elsewhere"}}},
                         {{"bookmarkId", foreign}, {"targetPath", {"Elsewhere"}}}}}};
  const json refused = validation("书签 " + foreign + " 不属于空间 " + space);
  EXPECT_EQ(failure("ai_organize_apply", {{"result", foreign_move}, {"spaceId", space}}), refused);
  EXPECT_EQ(failure("ai_organize_apply_two_phase",
                    {{"result",
                      {{"structure", {{{"name", "Elsewhere"}}}},
                       {"assignments", {{{"bookmarkId", foreign}, {"folderPath", "Elsewhere"}}}}}},
                     {"spaceId", space}}),
            refused);
  // Neither Elsewhere nor any other folder was left behind, although both results asked for it.
  EXPECT_EQ(folder_count(), folders_before);
  EXPECT_EQ(parent_of(sub), work);

  // "Work/Sub" is found again; moving Work into its own child is refused,
  // Sub into a new sibling is fine, an unknown id counts.
  json result = {{"suggestedStructure", {{{"name", "Work"}, {"children", {{{"name", "Sub"}}, {{"name", "New"}}}}}}},
                 {"bookmarkMoves",
                  {{{"bookmarkId", work}, {"targetPath", {"Work", "Sub"}}},
                   {{"bookmarkId", work}, {"targetPath", {"Work"}}},
                   {{"bookmarkId", sub}, {"targetPath", {"Work", "New"}}},
                   {{"bookmarkId", "no-such-row"}, {"targetPath", {"Work"}}}}}};
  EXPECT_EQ(text("ai_organize_apply", {{"result", result}, {"spaceId", space}}),
            R"({"foldersCreated":1,"bookmarksMoved":2})");
  EXPECT_EQ(parent_of(work), std::nullopt);
  EXPECT_EQ(parent_of(sub), folder_id("New", work));
  // A folder moves with its contents: kept still has Sub as its parent.
  EXPECT_EQ(parent_of(kept), sub);
  EXPECT_EQ(parent_of(foreign), std::nullopt);
  EXPECT_EQ(parent_of(work_elsewhere), std::nullopt);

  // Case counts, blanks at the ends don't; a bookmark titled like a folder
  // is no folder.
  add("Notes");
  // "work" differs from "Work" in case and is made, "Work " is trimmed and found, and "Notes" is
  // made because the existing Notes is a bookmark: two new folders. The assignment to "Missing" is
  // skipped, so one move counts.
  json two_phase = {
      {"structure", {{{"name", "work"}}, {{"name", "Work "}}, {{"name", "Notes"}}}},
      {"assignments",
       {{{"bookmarkId", kept}, {"folderPath", "Notes"}}, {{"bookmarkId", kept}, {"folderPath", "Missing"}}}}};
  const int before = folder_count();
  EXPECT_EQ(text("ai_organize_apply_two_phase", {{"result", two_phase}, {"spaceId", space}}),
            R"({"foldersCreated":2,"bookmarksMoved":1})");
  EXPECT_EQ(folder_count(), before + 2);
  EXPECT_EQ(parent_of(kept), folder_id("Notes"));
}

TEST_F(AiOrganize, AlmostRightNamesMakeNoOddFolders) {
  const std::string a = add("a"), b = add("b"), c = add("c"), d = add("d"), e = add("e");
  const int before = folder_count();
  // Counts folders whose title is empty or only spaces, in any space, to catch one made from a
  // nameless node wherever it ended up.
  auto blank_folders = [&] {
    return sql([](db::Connection& c) {
      return c.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE is_folder = 1 AND trim(title) = ''");
    });
  };
  // "Case" twice, the second with blanks; a blank node below it holding
  // Deep; a nameless node at the top holding Inner. Moves name the nameless
  // nodes, blank and empty segments.
  json result = {{"suggestedStructure",
                  {{{"name", "Case"}},
                   {{"name", " Case "}, {"children", {{{"name", "  "}, {"children", {{{"name", "Deep"}}}}}}}},
                   {{"name", ""}, {"children", {{{"name", "Inner"}}}}}}},
                 {"bookmarkMoves",
                  {{{"bookmarkId", a}, {"targetPath", json::array()}},
                   {{"bookmarkId", b}, {"targetPath", {"Case "}}},
                   {{"bookmarkId", c}, {"targetPath", {"Case", " "}}},
                   {{"bookmarkId", d}, {"targetPath", {"Case", "", "Deep"}}},
                   {{"bookmarkId", e}, {"targetPath", {"", "Inner"}}}}}};
  // The second round applies the same result to the tree the first one made. It must find all
  // three folders by their trimmed names, while the same four moves count again.
  for (const char* counts :
       {R"({"foldersCreated":3,"bookmarksMoved":4})", R"({"foldersCreated":0,"bookmarksMoved":4})"}) {
    EXPECT_EQ(text("ai_organize_apply", {{"result", result}, {"spaceId", space}}), counts);
    EXPECT_EQ(folder_count(), before + 3);
    EXPECT_EQ(blank_folders(), 0);
    const std::string case_folder = folder_id("Case");
    EXPECT_EQ(parent_of(a), std::nullopt);  // no named folder above: left where it was
    // "Case " is trimmed just like the node's name, so blanks in a path don't prevent a match.
    EXPECT_EQ(parent_of(b), case_folder);
    EXPECT_EQ(parent_of(c), case_folder);
    // The path's empty middle segment is dropped, as the nameless node was, so both lead to
    // Case/Deep.
    EXPECT_EQ(parent_of(d), folder_id("Deep", case_folder));
    EXPECT_EQ(parent_of(e), folder_id("Inner"));
  }

  // Under a parent a nameless top node stands for the parent itself.
  const std::string root = folder("Root");
  // Paths are split at "/", each part is trimmed, and empty parts are dropped: " / Sub" and
  // "Sub//" both mean Sub. An empty path means Root here, so b is moved and counted, whereas at
  // the top level a bookmark with an empty path stayed put.
  json two_phase = {{"structure", {{{"name", " Topic"}}, {{"name", " "}, {"children", {{{"name", "Sub\t"}}}}}}},
                    {"assignments",
                     {{{"bookmarkId", a}, {"folderPath", "Topic "}},
                      {{"bookmarkId", b}, {"folderPath", ""}},
                      {{"bookmarkId", c}, {"folderPath", " / Sub"}},
                      {{"bookmarkId", d}, {"folderPath", "Sub//"}}}}};
  // Made are Topic and Sub; the nameless node between Root and Sub adds none.
  EXPECT_EQ(text("ai_organize_apply_two_phase", {{"result", two_phase}, {"parentId", root}, {"spaceId", space}}),
            R"({"foldersCreated":2,"bookmarksMoved":4})");
  EXPECT_EQ(parent_of(a), folder_id("Topic", root));
  EXPECT_EQ(parent_of(b), root);
  EXPECT_EQ(parent_of(c), folder_id("Sub", root));
  EXPECT_EQ(parent_of(d), folder_id("Sub", root));
  EXPECT_EQ(blank_folders(), 0);
}

TEST_F(AiOrganize, AFailedApplyLeavesTheSpaceAsItWas) {
  const std::string item = add("item");
  const int before = folder_count();
  // The store refuses the third folder.
  sql([](db::Connection& c) {
    // A temporary trigger is visible only to the connection that created it. It works here because
    // the commands use the same connection as `sql`.
    c.execute_batch(
        "CREATE TEMP TRIGGER refuse_boom BEFORE INSERT ON bookmarks WHEN NEW.title = 'Boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  });
  // A and B come before Boom, so two inserts have succeeded when the third is refused, and the
  // unchanged count below shows that they were undone.
  json result = {{"suggestedStructure", {{{"name", "A"}, {"children", {{{"name", "B"}}}}}, {{"name", "Boom"}}}},
                 {"bookmarkMoves", {{{"bookmarkId", item}, {"targetPath", {"A"}}}}}};
  // The trigger's own text becomes the message, with a code that sets it apart from validation
  // errors.
  EXPECT_EQ(failure("ai_organize_apply", {{"result", result}, {"spaceId", space}}),
            json({{"code", "DATABASE_ERROR"}, {"message", "refused"}}));
  EXPECT_EQ(folder_count(), before);
  EXPECT_EQ(parent_of(item), std::nullopt);

  // The store's own refusals come back as they are worded.
  const std::string leaf = add("leaf");
  // The same result is used again, but the unknown space is reported rather than the trigger's
  // refusal, so the space is checked before Boom is reached.
  EXPECT_EQ(failure("ai_organize_apply", {{"result", result}, {"spaceId", "no-space"}}),
            validation("space_id 'no-space' 不存在于 spaces 表中"));
  // `leaf` is a bookmark, so it can't be the parent of the new folders.
  EXPECT_EQ(failure("ai_organize_apply_two_phase",
                    {{"result", {{"structure", {{{"name", "A"}}}}, {"assignments", json::array()}}},
                     {"parentId", leaf},
                     {"spaceId", space}}),
            validation("Parent must be a folder"));
  EXPECT_EQ(folder_count(), before);
  // An empty tree changes nothing and needs no space.
  EXPECT_EQ(text("ai_organize_apply", {{"result",
                                        {{"suggestedStructure", json::array()},
                                         {"bookmarkMoves", {{{"bookmarkId", item}, {"targetPath", json::array()}}}}}},
                                       {"spaceId", "no-space"}}),
            R"({"foldersCreated":0,"bookmarksMoved":0})");
}

TEST_F(AiOrganize, MovesGoToTheEndOfFoldersThatAlreadyHoldRows) {
  const std::string target = folder("Target");
  for (int i = 0; i < 3; ++i) add("old" + std::to_string(i), target);
  // Leaves a gap, three rows with a largest order of 7, so that taking the number of rows instead
  // of the maximum would give a different result.
  sql([&](db::Connection& c) { c.execute("UPDATE bookmarks SET sort_order = 7 WHERE title = 'old2'"); });
  const std::string a = add("a");
  const std::string b = add("b");
  json result = {{"structure", {{{"name", "Target"}}}},
                 {"assignments",
                  {{{"bookmarkId", a}, {"folderPath", "Target"}},
                   {{"bookmarkId", b}, {"folderPath", "Target"}},
                   {{"bookmarkId", a}, {"folderPath", "Target"}}}}};
  // Moves run in the order listed: a gets 8, b gets 9, and a is moved again behind b and gets 10.
  EXPECT_EQ(text("ai_organize_apply_two_phase", {{"result", result}, {"spaceId", space}}),
            R"({"foldersCreated":0,"bookmarksMoved":3})");
  EXPECT_EQ(sort_order_of(b), 9);
  EXPECT_EQ(sort_order_of(a), 10);  // moved twice, counted twice
}

TEST_F(AiOrganize, TheDatabaseIsFreeWhileTheServiceThinks) {
  const std::string one = add("one");
  // The delay is far longer than the test needs, so the request stays unanswered until the server
  // is stopped.
  FakeChatServer server({FakeChatServer::ok(R"({"structure":[]})", std::chrono::seconds(30))});
  configure(server.base_url());
  // Atomic, because the waiting thread writes it while the test's thread reads it.
  std::atomic<bool> answered = false;
  // The command is awaited on a second thread, leaving this one free to use the database during
  // the request.
  std::jthread waiting([&] {
    auto reply = testing::await_answer<Phase1Result>(
        runtime, [&](auto answer) { commands::ai_organize_phase1(app, *db, {one}, "en", answer); });
    EXPECT_TRUE(reply && !reply->ok());  // the server stops before answering
    answered = true;
  });
  // Declared after the thread so that it is destroyed first. If the ASSERT below returns early,
  // the server is stopped before `std::jthread` joins; otherwise the join would wait for the
  // delayed reply.
  const testing::StopServerOnExit stop_first{server};
  // Without this wait the calls below could run before the request was sent and would prove
  // nothing.
  ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(20)));
  // The request is out and unanswered; the database serves others meanwhile.
  EXPECT_EQ(ok("get_bookmarks_brief_for_analysis", {{"bookmarkIds", {one}}}).size(), 1u);
  EXPECT_EQ(
      text("ai_organize_apply",
           {{"result", {{"suggestedStructure", json::array()}, {"bookmarkMoves", json::array()}}}, {"spaceId", space}}),
      R"({"foldersCreated":0,"bookmarksMoved":0})");
  // Checked after the database calls: they finished while the AI command was still waiting, not
  // after it had ended.
  EXPECT_FALSE(answered);
  // Must come before the join, because stopping the server is what ends the waiting command.
  server.stop();
  waiting.join();
}

// Collects the lines of the AI command and service loggers as "level text".
class LogLines {
 public:
  LogLines() {
    // Level and text only. A time or thread number in the line would make exact comparison
    // impossible.
    sink_->set_pattern("%l %v");
    for (auto* target : kTargets) logger(target)->sinks().push_back(sink_);
  }
  // The loggers outlive this object, so the sink is taken out again; otherwise later tests would
  // go on writing to it.
  ~LogLines() {
    for (auto* target : kTargets) {
      // By reference, so that the erase changes the logger's own list and not a copy.
      auto& sinks = logger(target)->sinks();
      sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
  }
  // Returns the lines collected since the last call and starts afresh, so each step of a test sees
  // only its own lines.
  std::vector<std::string> take() {
    auto lines = sink_->last_formatted();
    // The ring buffer sink has no call to empty it, so a new one replaces it. The pattern belongs
    // to the sink and has to be set again.
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    sink_->set_pattern("%l %v");
    // Relies on this object's sink being the last one in each logger: nothing may add another sink
    // while a `LogLines` exists.
    for (auto* target : kTargets) logger(target)->sinks().back() = sink_;
    // The formatter ends each line with the platform's line break, one or two characters, which is
    // stripped so that the expected texts don't depend on it.
    for (auto& line : lines) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    }
    return lines;
  }

 private:
  static constexpr const char* kTargets[] = {"tessaravine_app_lib::commands::ai", "tessaravine_app_lib::ai::service"};
  // Holds 64 lines, after which the oldest are overwritten. A step that logs more between two
  // calls of `take` would lose its first lines.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

TEST_F(AiOrganize, LogsEachStep) {
  const std::string one = add("one");
  FakeChatServer server({FakeChatServer::ok(R"({"suggestedStructure":[{"name":"A"}],"bookmarkMoves":[]})")});
  configure(server.base_url());
  // Created after `configure`, so that nothing logged while saving the settings is collected.
  LogLines log;
  // The same id twice: the first log line counts the 2 ids passed in, the later ones the 1
  // bookmark found.
  ok("ai_organize_analyze", {{"bookmarkIds", {one, one}}, {"locale", "en"}});
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            "info [AI 命令] ai_organize_analyze 被调用，传入 ID 数量: 2",
                            "info [AI 命令] AI 配置获取成功",
                            "info [AI 命令] 开始获取书签详情...",
                            "info [AI 命令] 获取到 1 个实际书签用于分析",
                            "info [AI 命令] 调用 AI 服务进行分析...",
                            "info [AI 整理] 开始分析 1 个书签，使用模型: m",
                            "info [AI 整理] 发送请求到 AI API...",
                            "info [AI 整理] 收到响应，usage: Some(\"prompt=1, completion=1, total=2\")",
                            "info [AI 整理] 响应内容长度: 56 字符",
                            "info [AI 整理] 解析成功，建议结构: 1 个顶级文件夹，移动 0 个书签",
                        }));

  // An unparsable reply is shown as its first 500 characters, not bytes.
  std::string chinese;
  // Each of these characters takes three bytes in UTF-8, so the reply is 600 characters but 1,800
  // bytes and the two ways of counting can't be confused.
  for (int i = 0; i < 600; ++i) chinese += "书";
  server.push(FakeChatServer::ok(chinese));
  failure("ai_organize_analyze", {{"bookmarkIds", {one}}, {"locale", "en"}});
  auto lines = log.take();
  // The steps up to the reply's length are those of the successful run, nine lines; two error
  // lines then replace the one reporting success.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[8], "info [AI 整理] 响应内容长度: 600 字符");
  EXPECT_TRUE(lines[9].starts_with("error [AI 整理] 解析响应失败: [VALIDATION_ERROR] 解析 AI 响应失败: ")) << lines[9];
  // 500 characters are 1,500 bytes, which is the unit `substr` counts in.
  EXPECT_EQ(lines[10], "error [AI 整理] 原始响应内容前 500 字符: " + chinese.substr(0, 1500));

  // Phase 2: the batch as the interface counts it, and the parser's own line.
  server.push(FakeChatServer::ok("none"));
  json input = {{"folders", {"A"}},
                {"bookmarks", {{{"id", one}, {"title", "one"}, {"domain", "x"}}}},
                {"batchIndex", 0},
                {"totalBatches", 3}};
  // This error leaves out the raw reply, which appears only in the log line checked below.
  EXPECT_EQ(failure("ai_organize_phase2_batch", {{"input", input}, {"locale", "en"}}),
            validation("解析 AI 响应失败: expected ident at line 1 column 2"));
  lines = log.take();
  ASSERT_EQ(lines.size(), 6u);
  // The index counts from 0 but is logged from 1, so batch 0 of 3 reads "1/3".
  EXPECT_EQ(lines[0], "info [AI 两阶段] 阶段2 被调用，批次 1/3，书签数: 1");
  EXPECT_EQ(lines[1], "info [AI 阶段2] 开始分配书签，批次 1/3，1 个书签");
  EXPECT_EQ(lines[5], "error [AI 阶段2] 解析响应失败: expected ident at line 1 column 2. 原始内容: none");

  // An assignment to a path outside the structure is logged and skipped.
  json result = {{"structure", {{{"name", "A"}}}}, {"assignments", {{{"bookmarkId", one}, {"folderPath", "B"}}}}};
  ok("ai_organize_apply_two_phase", {{"result", result}, {"spaceId", space}});
  EXPECT_EQ(log.take(), (std::vector<std::string>{"error [AI 两阶段] 找不到目标文件夹: B, 书签 ID: " + one,
                                                  "info [AI 两阶段] 应用完成，创建 1 个文件夹，移动 0 个书签"}));
}

}  // namespace
}  // namespace tessaravine::app

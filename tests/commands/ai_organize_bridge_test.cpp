// The AI organisation through the command bridge of the real application,
// against a loopback stand-in for the chat-completion service: what the
// service receives, and the folders and moves read back through the app's
// own commands.

#include <gtest/gtest.h>

#include "app/ai/chat.h"
#include "app/ai/organize_prompts.h"
#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/api/http_test_client.h"
#include "tests/support/command_bridge_client.h"
#include "tests/support/fake_chat_server.h"

namespace tessaravine::testing {
namespace {

using nlohmann::json;

// Each test seeds bookmarks through the app's own commands, points the app at a local fake chat
// server with configure(), runs the organising commands and reads the tree back through the same
// bridge. GoogleTest builds a new fixture, and so a new BridgedApp, for each test; the exact
// top-level lists compared below rely on that app starting with no entries of its own. The helpers
// use non-fatal checks, so a failed command is reported with its reply text and the test goes on.
class AiOrganizeBridge : public ::testing::Test {
 protected:
  json ok(const std::string& cmd, const json& args) {
    auto reply = app.client().call(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << ": " << reply.value_text;
    return reply.value;
  }
  // Returns the reply as raw text instead of parsed JSON, so a comparison also pins key order and
  // the empty arrays the app fills in.
  std::string ok_text(const std::string& cmd, const json& args) {
    auto reply = app.client().call(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << ": " << reply.value_text;
    return reply.value_text;
  }
  std::string space() { return ok("get_default_space", json::object())["id"]; }
  // A null parent means the top level. A bookmark's URL is made from its title, so titles have to
  // be usable as a host label; a folder is sent without a url.
  std::string add(const std::string& title, const json& parent = nullptr, bool folder = false) {
    json request = {{"title", title}, {"parentId", parent}, {"isFolder", folder}};
    if (!folder) request["url"] = "https://" + title + ".example.com/";
    return ok("create_bookmark", {{"request", request}, {"spaceId", space()}})["id"];
  }
  // Titles of the children of a parent (the top level when null), in order.
  std::vector<std::string> children(const json& parent) {
    std::vector<std::string> titles;
    for (const auto& row : ok("get_bookmarks_by_parent", {{"parentId", parent}, {"spaceId", space()}})) {
      titles.push_back(row["title"]);
    }
    return titles;
  }
  // Takes the first child with that title, so titles must be unique within a parent. A miss fails
  // the test but still returns an empty id to the caller.
  std::string child_id(const json& parent, const std::string& title) {
    for (const auto& row : ok("get_bookmarks_by_parent", {{"parentId", parent}, {"spaceId", space()}})) {
      if (row["title"] == title) return row["id"];
    }
    ADD_FAILURE() << "no child " << title;
    return {};
  }
  void configure(const std::string& url) {
    ok("set_ai_config", {{"config", {{"apiUrl", url}, {"apiKey", "sk-test"}, {"modelName", "m"}}}});
  }

  BridgedApp app;
};

// One-pass flow: the analysis sends the expanded bookmarks and returns a normalised suggestion,
// then applying the same suggestion twice shows that folders are reused by name.
TEST_F(AiOrganizeBridge, OnePassAnalyseAndApplyTwice) {
  const std::string dev = add("Dev", nullptr, true);
  const std::string vite = add("vite", dev);
  const std::string news = add("news");
  // Tools and Reading leave out their children, and no folder has bookmarkIds; the analysis has to
  // supply these as empty arrays. The last move names Dev, which is a folder, not a bookmark.
  const std::string suggestion =
      R"({"suggestedStructure":[{"name":"Frontend","children":[{"name":"Tools"}]},{"name":"Reading"}],)"
      R"("bookmarkMoves":[{"bookmarkId":")" +
      vite +
      R"(","targetPath":["Frontend","Tools"]},)"
      R"({"bookmarkId":")" +
      news +
      R"(","targetPath":["Reading"]},)"
      R"({"bookmarkId":")" +
      dev + R"(","targetPath":["Frontend"]}]})";
  // The JSON comes wrapped in a Markdown code fence, which the app must strip before parsing.
  FakeChatServer server({FakeChatServer::ok("```json\n" + suggestion + "\n```")});
  // The trailing slash is deliberate: the path is appended to the configured URL as it stands,
  // which gives the double slash in the request target checked below.
  configure(server.base_url() + "/v1/");

  EXPECT_EQ(ok_text("ai_organize_analyze", {{"bookmarkIds", {dev, news}}, {"locale", "zh-CN"}}),
            R"({"suggestedStructure":[{"name":"Frontend","children":[{"name":"Tools","children":[],"bookmarkIds":[]}],)"
            R"("bookmarkIds":[]},{"name":"Reading","children":[],"bookmarkIds":[]}],"bookmarkMoves":[{"bookmarkId":")" +
                vite + R"(","targetPath":["Frontend","Tools"]},{"bookmarkId":")" + news +
                R"(","targetPath":["Reading"]},{"bookmarkId":")" + dev + R"(","targetPath":["Frontend"]}]})");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1//chat/completions");
  // The folder Dev was passed in but is not listed itself: it is replaced by vite, so the count is
  // 2. Only vite has a location line, because news sits at the top level.
  const std::string user_text =
      "请整理以下 2 个书签：\n\n1. [ID: " + vite +
      "]\n   标题: vite\n   URL: https://vite.example.com/\n   当前位置: Dev\n\n2. [ID: " + news +
      "]\n   标题: news\n   URL: https://news.example.com/\n\n"
      "\n请分析这些书签的内容和用途，输出整理建议的 JSON。";
  // The expected body is built with the app's own prompt and body functions, so this checks which
  // pieces are chosen, such as zh-CN selecting the zh prompt, and not the prompt's wording.
  EXPECT_EQ(requests[0].body, app::ai::chat_request_body("m", app::ai::organize_system_prompt("zh"), user_text,
                                                         app::ai::ChatOptions{std::nullopt, 0.3f}));

  // Applies the service's suggestion as written, not the normalised reply, so the apply command
  // must also accept folders without children.
  json result = json::parse(suggestion);
  for (int round = 0; round < 2; ++round) {
    // The second round finds every folder and makes none.
    EXPECT_EQ(ok_text("ai_organize_apply", {{"result", result}, {"parentId", nullptr}, {"spaceId", space()}}),
              round == 0 ? R"({"foldersCreated":3,"bookmarksMoved":3})" : R"({"foldersCreated":0,"bookmarksMoved":3})");
    // The new folders sit at the top level, Dev now inside Frontend.
    EXPECT_EQ(children(nullptr), (std::vector<std::string>{"Frontend", "Reading"}));
    const std::string frontend = child_id(nullptr, "Frontend");
    // Tools comes first because it was created before Dev was moved in. The second round must not
    // disturb this order, although it counts all three moves again.
    EXPECT_EQ(children(frontend), (std::vector<std::string>{"Tools", "Dev"}));
    EXPECT_EQ(children(child_id(frontend, "Tools")), std::vector<std::string>{"vite"});
    EXPECT_EQ(children(child_id(nullptr, "Reading")), std::vector<std::string>{"news"});
    EXPECT_TRUE(children(dev).empty());
  }
}

// Two-phase flow: phase one yields the folder structure, phase two assigns bookmarks batch by
// batch, and the apply step takes both together. Two failing calls follow.
TEST_F(AiOrganizeBridge, TwoPhaseInThreeBatchesAndServiceFailures) {
  const std::string inbox = add("Inbox", nullptr, true);
  std::vector<std::string> ids;
  // With batches of 50, 101 bookmarks give slices 0-49, 50-99 and a last one holding only item
  // 100, so the short final batch is covered.
  for (int i = 0; i < 101; ++i) ids.push_back(add("s" + std::to_string(i), inbox));
  FakeChatServer server({FakeChatServer::ok(R"({"structure":[{"name":"All","children":[{"name":"Sub"}]}]})")});
  configure(server.base_url());

  json structure = ok("ai_organize_phase1", {{"bookmarkIds", {inbox}}, {"locale", "en"}});
  json briefs = ok("get_bookmarks_brief_for_analysis", {{"bookmarkIds", {inbox}}});
  ASSERT_EQ(briefs.size(), 101u);
  json assignments = json::array();
  for (int batch = 0; batch < 3; ++batch) {
    json slice(briefs.begin() + batch * 50, briefs.begin() + std::min(101, batch * 50 + 50));
    json answer = json::array();
    for (const auto& brief : slice) answer.push_back({{"bookmarkId", brief["id"]}, {"folderPath", "All/Sub"}});
    // Queued just before the call that consumes it, so each batch gets the answer built from its
    // own ids.
    server.push(FakeChatServer::ok(json{{"assignments", answer}}.dump()));
    json input = {{"folders", {"All", "All/Sub"}}, {"bookmarks", slice}, {"batchIndex", batch}, {"totalBatches", 3}};
    json reply = ok("ai_organize_phase2_batch", {{"input", input}, {"locale", "en"}});
    for (const auto& a : reply["assignments"]) assignments.push_back(a);
  }
  auto requests = server.requests();
  // One request from phase one and three from the batches, which is why the batches start at index
  // 1 below.
  ASSERT_EQ(requests.size(), 4u);
  ASSERT_EQ(assignments.size(), 101u);
  for (int batch = 0; batch < 3; ++batch) {
    // The command takes a zero-based batchIndex but the prompt counts from one. The newlines are
    // doubly escaped because the search runs over raw JSON text.
    const std::string batch_line = "This is batch " + std::to_string(batch + 1) + "/3.\\n\\n## Available Folder Paths";
    EXPECT_NE(requests[1 + batch].body.find(batch_line), std::string::npos);
    // The temperature must be written as exactly 0.2; a float widened to double would print as
    // 0.20000000298.
    EXPECT_TRUE(requests[1 + batch].body.ends_with(R"(,"model":"m","temperature":0.2})"));
  }
  EXPECT_EQ(ok_text("ai_organize_apply_two_phase",
                    {{"result", {{"structure", structure["structure"]}, {"assignments", assignments}}},
                     {"parentId", ""},
                     {"spaceId", space()}}),
            R"({"foldersCreated":2,"bookmarksMoved":101})");
  EXPECT_EQ(children(child_id(child_id(nullptr, "All"), "Sub")).size(), 101u);
  EXPECT_TRUE(children(inbox).empty());

  // A reply that doesn't parse, then a service that is gone.
  server.push(FakeChatServer::ok("Sorry, I cannot do that."));
  // Called directly because ok() would report the expected failure. The bookmarks now live under
  // All, so that folder is the input.
  auto unparsed =
      app.client().call("ai_organize_phase1", {{"bookmarkIds", {child_id(nullptr, "All")}}, {"locale", "en"}});
  EXPECT_FALSE(unparsed.ok);
  EXPECT_EQ(unparsed.value,
            json({{"code", "VALIDATION_ERROR"}, {"message", "解析 AI 响应失败: expected value at line 1 column 1"}}));
  configure("http://127.0.0.1:1");  // nothing listens there
  auto down = app.client().call("ai_organize_analyze", {{"bookmarkIds", {ids[0]}}, {"locale", "en"}});
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.value["code"], "VALIDATION_ERROR");
  // Only the app's own prefix is compared; the rest of the message describes the connection error.
  EXPECT_TRUE(down.value["message"].get<std::string>().starts_with("AI 请求失败: http error: ")) << down.value_text;
}

TEST_F(AiOrganizeBridge, LimitAndARepliesNamingWhatItShouldNot) {
  const std::string big = add("Big", nullptr, true);
  const std::string inner = add("Inner", big, true);
  // Odd numbers go to Big and even ones to Inner: 75 and 76. Big alone stays under the limit of
  // 150, so the refusal below shows that nested bookmarks are counted too.
  for (int i = 0; i < 151; ++i) add("b" + std::to_string(i), i % 2 ? json(big) : json(inner));
  FakeChatServer server;
  configure(server.base_url());
  auto refused = app.client().call("ai_organize_analyze", {{"bookmarkIds", {big}}, {"locale", "en"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, json({{"code", "VALIDATION_ERROR"}, {"message", "单次最多整理 150 个书签"}}));
  // The limit is enforced before anything is sent, so the server needs no scripted reply.
  EXPECT_TRUE(server.requests().empty());

  // Unknown ids count as moved and change nothing; a folder into its own
  // subtree is skipped; a folder as a bookmark moves with what it holds.
  json result = {{"suggestedStructure", {{{"name", "Big"}, {"children", {{{"name", "Inner"}}}}}, {{"name", "Other"}}}},
                 {"bookmarkMoves",
                  {{{"bookmarkId", "not-an-id"}, {"targetPath", {"Other"}}},
                   {{"bookmarkId", big}, {"targetPath", {"Big", "Inner"}}},
                   {{"bookmarkId", inner}, {"targetPath", {"Other"}}}}}};
  // Big and Inner already exist, so only Other is created. The unknown id and Inner make up the
  // two moves; Big is not counted.
  EXPECT_EQ(ok_text("ai_organize_apply", {{"result", result}, {"spaceId", space()}}),
            R"({"foldersCreated":1,"bookmarksMoved":2})");
  EXPECT_EQ(children(nullptr), (std::vector<std::string>{"Big", "Other"}));
  EXPECT_EQ(children(child_id(nullptr, "Other")), std::vector<std::string>{"Inner"});
  // Inner's 76 bookmarks, the even numbers from 0 to 150, came along with it.
  EXPECT_EQ(children(inner).size(), 76u);
}

// The token the application writes into its page.
std::string api_token() {
  auto page = http_request(kAppHttpPort, Request{"GET", "/"});
  const std::string marker = "window.__TESSARAVINE_API_TOKEN__ = \"";
  auto at = page.body.find(marker);
  if (at == std::string::npos) return {};
  at += marker.size();
  return page.body.substr(at, page.body.find('"', at) - at);
}

TEST_F(AiOrganizeBridge, OtherWorkIsServedWhileMoreAiCallsWaitThanThereAreWorkersAndACancelEndsTheirWait) {
  // The app runs max(2, cores) runtime workers. Three times as many calls,
  // half organisation commands and half title routes, wait on a service
  // that holds every reply far longer than this test runs.
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  // Rounds up so that both kinds together make at least three times the workers: 2 workers give 3
  // of each, 3 workers give 5 of each.
  const unsigned per_kind = (3 * workers + 1) / 2;
  FakeChatServer server;
  server.serve_concurrently();
  // The 100-second hold sits between the other limits: longer than the 60-second wait for
  // arrivals, shorter than the callers' 150 seconds, so no caller gives up first.
  server.set_fallback(FakeChatServer::ok(R"({"assignments":[]})", std::chrono::seconds(100)));
  configure(server.base_url());
  const std::string token = api_token();
  ASSERT_FALSE(token.empty());
  const std::string one = add("one");
  const json input = {{"folders", {"A"}},
                      {"bookmarks", {{{"id", one}, {"title", "one"}, {"domain", "one.example.com"}}}},
                      {"batchIndex", 0},
                      {"totalBatches", 1}};

  std::vector<std::unique_ptr<CommandBridgeClient>> clients;
  for (unsigned i = 0; i < per_kind; ++i) clients.push_back(app.connect_another());
  // Sized up front so each thread writes only its own slot, without a lock or reallocation. The
  // slots are read only after the matching threads are joined.
  std::vector<CommandBridgeClient::Reply> replies(per_kind);
  std::vector<std::optional<RawResponse>> routes(per_kind);
  std::atomic<unsigned> routes_answered = 0;
  std::vector<std::jthread> commands, requests;
  // Must be declared after the threads: locals are destroyed in reverse order, so a failed ASSERT
  // stops the server before the jthreads join, instead of waiting out the held replies.
  const StopServerOnExit stop_first{server};
  for (unsigned i = 0; i < per_kind; ++i) {
    commands.emplace_back([&, i] {
      replies[i] =
          clients[i]->call("ai_organize_phase2_batch", {{"input", input}, {"locale", "en"}}, std::chrono::seconds(150));
    });
    requests.emplace_back([&, i] {
      Request request{"POST", "/api/ai/title/generate"};
      request.headers = {{"X-API-Token", token}, {"Content-Type", "application/json"}};
      request.body = R"({"url":"https://doc.example"})";
      HttpConnection connection(kAppHttpPort);
      if (connection.send_all(serialize(request, kAppHttpPort))) {
        routes[i] = connection.read_response(false, std::chrono::seconds(150));
      }
      // Counted even when sending fails, so a broken connection also shows up in the zero check
      // after the cancel.
      ++routes_answered;
    });
  }
  // This is the main proof: if a waiting call occupied a worker, no more calls than workers could
  // arrive and this would time out. It is fatal because the checks below need every call to be
  // waiting.
  ASSERT_TRUE(server.wait_for_requests(2 * per_kind, std::chrono::seconds(60)));

  // Every call now waits on the service; the rest is served all the same:
  // a command on the UI thread, one on the runtime's workers, a route.
  auto spaces = app.client().call("get_all_spaces", json::object(), std::chrono::seconds(30));
  EXPECT_TRUE(spaces.ok) << spaces.value_text;
  EXPECT_EQ(spaces.value.size(), 1u);
  EXPECT_EQ(ok("get_bookmarks_brief_for_analysis", {{"bookmarkIds", {one}}}).size(), 1u);
  Request listing{"GET", "/api/spaces"};
  listing.headers = {{"X-API-Token", token}};
  EXPECT_EQ(http_request(kAppHttpPort, listing).status, 200);

  // The organisation page cancels: its calls end at once, long before the
  // service would answer; the routes still wait.
  EXPECT_EQ(ok("ai_organize_cancel", json::object()), nullptr);
  for (auto& t : commands) t.join();
  for (const auto& reply : replies) {
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value["code"], "VALIDATION_ERROR");
    const std::string message = reply.value["message"];
    EXPECT_TRUE(message.starts_with("AI 请求失败: http error: ") && message.ends_with(": request cancelled"))
        << message;
  }
  // The cancel reaches the organisation commands only; a title route that had ended with them
  // would have raised this count.
  EXPECT_EQ(routes_answered, 0u);

  // Stopping the server breaks the held connections, so the routes finish now with an error body
  // instead of after the full hold.
  server.stop();
  for (auto& t : requests) t.join();
  for (const auto& route : routes) {
    ASSERT_TRUE(route.has_value());
    EXPECT_NE(route->body.find("AI 请求失败: http error: "), std::string::npos) << route->body;
  }
}

}  // namespace
}  // namespace tessaravine::testing

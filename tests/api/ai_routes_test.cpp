// The AI settings routes and the two routes that call the chat-completion
// service, against a loopback stand-in for the service.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ai/ai_config.h"
#include "app/ai/chat.h"
#include "tests/api/api_fixture.h"
#include "tests/support/fake_chat_server.h"

namespace tessaravine::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Compares the body byte for byte with a dump of exactly two keys, so an additional field in the
// error reply would fail the test too.
void expect_error(const RawResponse& reply, int status, const std::string& code, const std::string& message) {
  EXPECT_EQ(reply.status, status);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.body, json({{"code", code}, {"message", message}}).dump());
}

// Adds short calls for the routes under test. The default bodies are complete requests, so a test
// passes its own body only where the content matters.
class AiRoutes : public ApiTest {
 protected:
  // Tests use this path to see whether a file was created and to put damaged content in its place.
  std::filesystem::path settings_file() const { return data_dir() / "ai_config.json"; }
  // Goes through the route, so the settings are stored the way a client would store them. A failed
  // ASSERT leaves only this helper, not the test that called it.
  void configure(const std::string& url, const std::string& key = "sk-test") {
    auto reply = call("POST", "/api/ai/config", json({{"apiUrl", url}, {"apiKey", key}, {"modelName", "m"}}).dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
  }
  RawResponse suggest(const json& body = {{"title", "Rust book"}, {"url", "https://doc.example"}}) {
    return call("POST", "/api/ai/tags/suggest", body.dump());
  }
  RawResponse title(const json& body = {{"url", "https://doc.example"}}) {
    return call("POST", "/api/ai/title/generate", body.dump());
  }
};

TEST_F(AiRoutes, SettingsDefaultsStoreAndEcho) {
  // Nothing has been saved yet, so these are the built-in defaults. Comparing raw text also pins
  // the order of the keys.
  EXPECT_EQ(get("/api/ai/config").body,
            R"({"apiUrl":"https://api.openai.com/v1","apiKey":"","modelName":"gpt-4o-mini"})");
  EXPECT_EQ(get("/api/ai/tags/config").body,
            R"({"enabled":false,"maxTags":3,"onlyExistingTags":false,"language":"system"})");
  EXPECT_EQ(get("/api/ai/summary/config").body, R"({"autoGenerate":false,"language":"system"})");
  EXPECT_EQ(get("/api/ai/folder/config").body, R"({"enabled":false,"language":"system"})");
  EXPECT_EQ(get("/api/ai/title/config").body, R"({"enabled":false,"autoGenerate":false,"language":"system"})");
  // Reading defaults must not create the settings file.
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  struct Case {
    std::string path, body, echoed;
  };
  // The first case sends its keys in another order with an unknown one added; the echo has the
  // fixed order, drops `extra` and keeps the blanks in " m ". A maxTags of 0 and the language
  // "klingon" are stored as given. Later checks use cases[2] and cases[4] by position, so new
  // cases belong at the end.
  const Case cases[] = {
      {"/api/ai/config", R"({"modelName":" m ","apiKey":"","apiUrl":"u","extra":1})",
       R"({"apiUrl":"u","apiKey":"","modelName":" m "})"},
      {"/api/ai/tags/config", R"({"enabled":true,"maxTags":0,"onlyExistingTags":false,"language":"en"})",
       R"({"enabled":true,"maxTags":0,"onlyExistingTags":false,"language":"en"})"},
      {"/api/ai/summary/config", R"({"autoGenerate":true,"language":"klingon"})",
       R"({"autoGenerate":true,"language":"klingon"})"},
      {"/api/ai/folder/config", R"({"enabled":true,"language":"chinese"})", R"({"enabled":true,"language":"chinese"})"},
      {"/api/ai/title/config", R"({"enabled":true,"autoGenerate":true,"language":"english"})",
       R"({"enabled":true,"autoGenerate":true,"language":"english"})"},
  };
  for (const auto& c : cases) {
    auto stored = call("POST", c.path, c.body);
    EXPECT_EQ(stored.status, 200) << c.path;
    EXPECT_EQ(stored.header("content-type"), "application/json");
    EXPECT_EQ(stored.body, c.echoed) << c.path;
    // The second read shows that the value was stored and not merely echoed.
    EXPECT_EQ(get(c.path).body, c.echoed) << c.path;
  }
  // Every record is stored under its own key; nothing else is in the file.
  auto file = json::parse(read_file(settings_file()));
  // One record for each of the five routes; a new settings record changes this number.
  EXPECT_EQ(file.size(), 5u);
  EXPECT_EQ(file["ai_summary_config"], json::parse(cases[2].echoed));
  EXPECT_FALSE(file["ai_config"].contains("extra"));

  auto missing = call("POST", "/api/ai/title/config", R"({"enabled":true,"autoGenerate":true})");
  EXPECT_EQ(missing.status, 422);
  // The request without `language` was refused as a whole, so the record stored by the last case
  // is still there.
  EXPECT_EQ(get("/api/ai/title/config").body, cases[4].echoed);
  // 256 is refused with 422, whereas 0 was accepted above.
  EXPECT_EQ(
      call("POST", "/api/ai/tags/config", R"({"enabled":true,"maxTags":256,"onlyExistingTags":false,"language":"en"})")
          .status,
      422);
}

TEST_F(AiRoutes, UnreadableStoredRecords) {
  // Written directly because the routes refuse incomplete records. The tags record lacks
  // onlyExistingTags and the connection record lacks apiKey.
  write_file(settings_file(), R"({"ai_tags_config": {"enabled": true, "maxTags": 2, "language": "en"},
                                  "ai_config": {"apiUrl": "u", "modelName": "m"}})");
  // A field missing from a stored record gives 400 with the field's name; the same gap in a
  // request body gives 422.
  expect_error(get("/api/ai/tags/config"), 400, "VALIDATION_ERROR", "missing field `onlyExistingTags`");
  expect_error(get("/api/ai/config"), 400, "VALIDATION_ERROR", "missing field `apiKey`");
  // The suggestion routes pass the connection settings' fault on.
  expect_error(suggest(), 400, "VALIDATION_ERROR", "missing field `apiKey`");
  // A complete save replaces the broken tags record even though the connection record in the same
  // file is still incomplete.
  EXPECT_EQ(
      call("POST", "/api/ai/tags/config", R"({"enabled":true,"maxTags":2,"onlyExistingTags":true,"language":"en"})")
          .status,
      200);
  EXPECT_EQ(get("/api/ai/tags/config").status, 200);

  // A file that isn't JSON reads as empty: the defaults.
  write_file(settings_file(), "not json");
  // The folder record had no entry in the previous file either; what counts here is that
  // unparsable text causes no error.
  EXPECT_EQ(get("/api/ai/folder/config").body, R"({"enabled":false,"language":"system"})");

  // The file replaced by a folder: a read can't open the store, a save can't save it.
  std::filesystem::remove(settings_file());
  // The old file has to be removed first, since a directory can't be created under a name that is
  // taken.
  std::filesystem::create_directory(settings_file());
  expect_error(get("/api/ai/folder/config"), 400, "VALIDATION_ERROR", "Failed to open store: Is a directory");
  // Same cause as the read above, but the message names the save as the step that failed.
  expect_error(call("POST", "/api/ai/folder/config", R"({"enabled":true,"language":"en"})"), 400, "VALIDATION_ERROR",
               "Failed to save store: Is a directory");
}

TEST_F(AiRoutes, SuggestionsNeedConnectionSettings) {
  FakeChatServer service;
  // No settings are stored at this point, so the default empty key is what counts as not
  // configured.
  expect_error(suggest(), 400, "VALIDATION_ERROR", "请先配置 AI API");
  expect_error(title(), 400, "VALIDATION_ERROR", "请先配置 AI API");
  // A valid address with an empty key is still not enough.
  configure(service.base_url(), "");
  expect_error(title(), 400, "VALIDATION_ERROR", "请先配置 AI API");
  // The refusals happen before any request goes out to the service.
  EXPECT_TRUE(service.requests().empty());
  // The key is still empty, yet the missing `url` gives 422 and not 400: the body is checked
  // before the settings.
  EXPECT_EQ(suggest({{"title", "t"}}).status, 422);
}

TEST_F(AiRoutes, TagSuggestion) {
  FakeChatServer service;
  configure(service.base_url() + "/v1");
  // These two tag names are what the second half of the test looks for in the system message.
  add("x", std::nullopt, {"rust", "Books"});
  // The array sits inside prose and a code fence, as chat models often answer, so it has to be cut
  // out of the text.
  service.push(
      FakeChatServer::ok("Here you go:\n```json\n[\" rust \", \"\", \"  \", \"lang\", \"extra\", \"more\"]\n```"));
  auto reply = suggest({{"title", "Rust book"}, {"url", "https://doc.example"}, {"locale", "en-US"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.header("content-type"), "application/json");
  // Empty and blank entries go first, then the default limit of 3 applies: six entries leave four,
  // and "more" is cut. Limiting first would have left only " rust ". The blanks around a kept tag
  // stay.
  EXPECT_EQ(reply.body, R"({"tags":[" rust ","lang","extra"]})");

  auto sent = service.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/v1/chat/completions");
  EXPECT_EQ(sent[0].header("authorization"), "Bearer sk-test");
  EXPECT_EQ(sent[0].header("openai-beta"), "assistants=v2");
  auto body = json::parse(sent[0].body);
  // Looks at the raw text, because a parsed json object sorts its keys and would hide the order
  // sent.
  EXPECT_EQ(sent[0].body.substr(0, 12), R"({"messages":)");
  EXPECT_EQ(body["model"], "m");
  EXPECT_EQ(body["max_tokens"], 100);
  // Also on the raw text: the float 0.3 widened to double would print as 0.30000001192092896. The
  // closing brace shows that the key comes last.
  EXPECT_NE(sent[0].body.find(R"("temperature":0.3})"), std::string::npos) << sent[0].body;
  // messages, model, max_tokens and temperature; an additional key would fail here.
  EXPECT_EQ(body.size(), 4u);
  EXPECT_EQ(body["messages"][0]["role"], "system");
  EXPECT_EQ(body["messages"][1]["role"], "user");
  EXPECT_EQ(body["messages"][1]["content"], "Page Title: Rust book\nURL: https://doc.example");

  // Existing tags only: their names reach the system message.
  ASSERT_EQ(call("POST", "/api/ai/tags/config",
                 R"({"enabled":false,"maxTags":1,"onlyExistingTags":true,"language":"english"})")
                .status,
            200);
  // "invented" is no existing tag but is still returned, so onlyExistingTags shapes the prompt and
  // does not filter the answer. maxTags 1 cuts "rust", and `enabled` false does not block the
  // route.
  service.push(FakeChatServer::ok(R"(["invented", "rust"])"));
  EXPECT_EQ(suggest({{"title", "t"}, {"url", "u"}, {"locale", "zh"}}).body, R"({"tags":["invented"]})");
  // `sent` is a copy from before this request, so it has to be fetched again.
  sent = service.requests();
  std::string system = json::parse(sent.back().body)["messages"][0]["content"];
  // The names appear in quotation marks with their upper and lower case unchanged.
  EXPECT_NE(system.find(R"("Books")"), std::string::npos) << system;
  EXPECT_NE(system.find(R"("rust")"), std::string::npos);
}

TEST_F(AiRoutes, ServiceFailuresAndUnreadableReplies) {
  FakeChatServer service;
  configure(service.base_url());
  struct Case {
    ScriptedReply reply;
    std::string message;
  };
  // Pairs a scripted service reply with the exact message the client must see. The first three
  // have a well-formed envelope with an unusable answer: "] before [" has both brackets in the
  // wrong order, and in ["a", 1] the number stands at column 7. Next come replies without content,
  // then one without `id`, noticed at its closing brace in column 51. An error's code is shown
  // only if the service sent one, and a plain-text body is parsed as JSON all the same.
  std::vector<Case> cases = {
      {FakeChatServer::ok("no brackets here"), "AI 响应中未找到有效的 JSON 数组"},
      {FakeChatServer::ok("] before ["), "AI 响应中未找到有效的 JSON 数组"},
      {FakeChatServer::ok("[\"a\", 1]"),
       "解析标签失败: invalid type: integer `1`, expected a string at line 1 column 7"},
      {ScriptedReply{200, R"({"id":"x","object":"o","created":1,"model":"m","choices":[]})"}, "AI 未返回有效内容"},
      {ScriptedReply{
           200,
           R"({"id":"x","object":"o","created":1,"model":"m","choices":[{"index":0,"message":{"role":"assistant","content":null}}]})"},
       "AI 未返回有效内容"},
      {ScriptedReply{200, R"({"object":"o","created":1,"model":"m","choices":[]})"},
       "AI 请求失败: failed to deserialize api response: missing field `id` at line 1 column 51"},
      {ScriptedReply{401, R"({"error":{"message":"Bad key","type":"invalid_request_error","code":"invalid_api_key"}})"},
       "AI 请求失败: invalid_request_error: Bad key (code: invalid_api_key)"},
      {ScriptedReply{429, R"({"error":{"message":"No money","type":"insufficient_quota"}})"},
       "AI 请求失败: insufficient_quota: No money"},
      {ScriptedReply{500, "oops", {}, {}, "text/plain"},
       "AI 请求失败: failed to deserialize api response: expected value at line 1 column 1"},
  };
  // One reply is queued for each call, so a case can't use up another's answer. Whatever status
  // the service gave, the client gets 400.
  for (auto& c : cases) {
    service.push(c.reply);
    expect_error(suggest(), 400, "VALIDATION_ERROR", c.message);
  }
}

TEST_F(AiRoutes, SlowServiceTripsTheTimeLimit) {
  FakeChatServer service;
  configure(service.base_url());
  // The answer is held back for 10 seconds, longer than the 8 allowed below, so the call can only
  // pass by giving up early.
  service.push(FakeChatServer::ok("\"late\"", 10s));
  auto started = std::chrono::steady_clock::now();
  auto reply = title();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
  EXPECT_EQ(reply.status, 400);
  std::string message = json::parse(reply.body)["message"];
  // rfind with position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(message.rfind("AI 请求失败: http error: ", 0), 0u) << message;
  service.stop();
}

TEST_F(AiRoutes, TitleGeneration) {
  FakeChatServer service;
  configure(service.base_url() + "/");
  struct Case {
    std::string answer, title;
  };
  // Outer blanks go first, then the straight quotation marks at both ends, then blanks once more.
  // The last answer, three marks with blanks between them, shrinks to a mark with a blank on each
  // side and then to a single mark, which is not stripped again. Marks inside the title and
  // typographic ones stay.
  const Case cases[] = {{"  \"\"Clean Title\"\"  ", "Clean Title"},
                        {"A \"quoted\" word", "A \"quoted\" word"},
                        {"“typographic”", "“typographic”"},
                        {" \"\" ", ""},
                        {"\" \" \"", "\""}};
  for (const auto& c : cases) {
    service.push(FakeChatServer::ok(c.answer));
    auto reply = title({{"url", "https://doc.example"}, {"currentTitle", "   "}});
    EXPECT_EQ(reply.status, 200);
    // Building the expected body with dump() escapes the quotation marks in the titles.
    EXPECT_EQ(reply.body, json({{"title", c.title}}).dump()) << c.answer;
  }
  auto sent = service.requests();
  // The base address ended in a slash, and the path is appended without merging the two.
  EXPECT_EQ(sent[0].target, "//chat/completions");
  auto body = json::parse(sent[0].body);
  // The request names no locale and the language setting is still the default; the system message
  // then asks for the language of the original title.
  EXPECT_NE(body["messages"][0]["content"].get<std::string>().find("使用与原标题相同的语言"), std::string::npos);
  // A current title of blanks only is passed on to the model as it is.
  EXPECT_NE(body["messages"][1]["content"].get<std::string>().find("   "), std::string::npos);
}

// Calls the functions that build requests and read replies directly, with no server, to pin the
// exact text.
TEST(ChatClient, RequestBodyKeysInOrder) {
  // An option without a value leaves its key out; it is not sent as null.
  EXPECT_EQ(
      app::ai::chat_request_body("m", "s", "u", {.max_tokens = 10, .temperature = std::nullopt}),
      R"({"messages":[{"role":"system","content":"s"},{"role":"user","content":"u"}],"model":"m","max_tokens":10})");
  // The float 0.2f must print as 0.2, not with the extra digits of its double value.
  EXPECT_EQ(
      app::ai::chat_request_body("m", "s", "u", {.max_tokens = std::nullopt, .temperature = 0.2f}),
      R"({"messages":[{"role":"system","content":"s"},{"role":"user","content":"u"}],"model":"m","temperature":0.2})");
  EXPECT_EQ(
      app::ai::chat_request_body("m", "s", "u", {.max_tokens = 10, .temperature = 0.3f}),
      R"({"messages":[{"role":"system","content":"s"},{"role":"user","content":"u"}],"model":"m","max_tokens":10,)"
      R"("temperature":0.3})");
  auto bad_reason = app::ai::read_chat_reply(
      R"({"id":"x","object":"o","created":1,"model":"m","choices":[{"index":0,"message":{"role":"assistant"},"finish_reason":"odd"}]})");
  ASSERT_FALSE(bad_reason.ok());
  EXPECT_EQ(bad_reason.error().rfind("failed to deserialize api response: ", 0), 0u);
  auto empty = app::ai::read_chat_reply(
      R"({"id":"x","object":"o","created":1,"model":"m","choices":[{"index":0,"message":{"role":"assistant","content":""}}]})");
  // An empty string counts as content at this level, unlike the null content that the route test
  // expects to fail. The ASSERT must come before `->`, which needs a successful result.
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->content, "");
}

TEST(AiSettings, LoadAndSaveThroughTheSettingsStore) {
  TempDir dir;
  // A folder without a settings file loads as the defaults, and the load leaves no file behind.
  EXPECT_EQ(app::ai::load_ai_config(dir.path()).value(), app::ai::default_ai_config());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ai_config.json"));
  AiConfig config{"u", "", "m"};
  ASSERT_TRUE(app::ai::save_ai_config(dir.path(), config).ok());
  EXPECT_EQ(app::ai::load_ai_config(dir.path()).value(), config);
  // Saving accepts the empty key; only the separate check refuses it. That check looks for
  // emptiness, not for sense, so single blanks pass.
  EXPECT_FALSE(app::ai::check_ai_config(config).ok());
  EXPECT_TRUE(app::ai::check_ai_config({" ", " ", " "}).ok());

  // A folder where the file should be: the open fails.
  TempDir broken;
  // A directory of that name makes the open fail without relying on file permissions, which would
  // not stop a test run as root.
  std::filesystem::create_directory(broken.path() / "ai_config.json");
  auto failed = app::ai::load_ai_config(broken.path());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message.rfind("Failed to open store: ", 0), 0u);
  // A save whose re-read fails is a failed save.
  auto not_saved = app::ai::save_ai_config(broken.path(), config);
  ASSERT_FALSE(not_saved.ok());
  // The result carries the save's own prefix, not the "Failed to open store" of the load above.
  EXPECT_EQ(not_saved.error().message, "Failed to save store: Is a directory");
}

}  // namespace
}  // namespace tessaravine::testing

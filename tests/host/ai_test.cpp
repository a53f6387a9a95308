/*
 * Pins the exact prompts, parsed answers and error texts of the AI suggestion code, first piece by
 * piece and then as whole operations. The early tests call functions that need no server: language
 * choice, prompt building, and the parsers that turn a model's free text into tags, summaries,
 * titles and folder suggestions. The chat tests send HTTP requests to a FakeChatServer, which
 * hands out scripted replies in order and keeps the requests for inspection. The last test runs
 * four operations against one server, so its calls must follow the order of the scripted replies.
 */
#include <gtest/gtest.h>

#include "native-host/ai/chat.h"
#include "native-host/ai/prompts.h"
#include "native-host/ai/suggest.h"
#include "shared/ai/title_prompts.h"
#include "tests/support/fake_chat_server.h"

namespace tessaravine::host::ai {
namespace {

using namespace std::chrono_literals;
using testing::FakeChatServer;
using testing::ScriptedReply;

// The suffix is joined to the server's address as it stands, so a test can pass extra slashes to
// see how the client joins the path.
AiConfig config_for(const FakeChatServer& server, std::string suffix = "/v1") {
  return AiConfig{server.base_url() + suffix, "sk-test", "model-x"};
}

TEST(AiLanguage, SettingFirstThenBrowserLocale) {
  struct Case {
    const char* setting;
    std::optional<std::string> locale;
    const char* code;
  };
  // Setting names match by exact spelling: "English" is not "english", so the locale decides and
  // zh-CN gives zh. The locale needs a lowercase "zh" at its start, so zh_TW counts, while "ZH",
  // the one-letter "z" and a missing locale fall back to en. An empty setting acts like "system".
  const Case cases[] = {
      {"chinese", "en-US", "zh"}, {"english", "zh-CN", "en"}, {"English", "zh-CN", "zh"},     {"system", "zh_TW", "zh"},
      {"system", "ZH", "en"},     {"system", "z", "en"},      {"system", std::nullopt, "en"}, {"", "zh", "zh"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_ai_language(c.setting, c.locale), c.code) << c.setting << " " << c.locale.value_or("-");
  }
}

TEST(AiPrompts, TagPromptsFollowLanguageAndExistingTags) {
  // With the existing-only flag off, the tag "x" leaves no trace and the prompt ends after rule 5.
  const std::string en = build_tags_system_prompt("en", 5, false, {"x"});
  EXPECT_EQ(en,
            "You are a bookmark tag recommendation expert. Recommend the most relevant tags based on the webpage "
            "title and URL.\n\n## Rules\n1. Recommend at most 5 tags\n2. Tags should be concise, 1-3 words\n3. Use "
            "English tags\n4. Return only a JSON array, format: [\"tag1\", \"tag2\"]\n5. Do not add any explanatory "
            "text");
  const std::string zh = build_tags_system_prompt("zh", 3, true, {"前端", "say \"hi\"\\"});
  EXPECT_NE(zh.find("1. 最多推荐 3 个标签"), std::string::npos);
  EXPECT_TRUE(
      zh.ends_with("\n6. 只能从以下已有标签中选择: [\"前端\", \"say \\\"hi\\\"\\\\\"]\n7. "
                   "如果没有合适的已有标签，返回空数组 []"));
  // The host asks for existing tags only even when there are none.
  EXPECT_TRUE(
      build_tags_system_prompt("en", 3, true, {})
          .ends_with(
              "\n6. Only select from existing tags: []\n7. If no suitable existing tags, return empty array []"));

  // A missing description drops the line, but an empty one still adds its label with nothing after
  // it.
  EXPECT_EQ(build_tag_suggestion_user_prompt("T", "U", std::nullopt, "en"), "Page Title: T\nURL: U");
  EXPECT_EQ(build_tag_suggestion_user_prompt("T", "U", "", "zh"), "网页标题: T\nURL: U\n描述: ");
}

TEST(AiPrompts, SummaryMessagesAndCleaning) {
  // These sizes count UTF-8 bytes, not characters, so the Chinese prompt has far fewer than 397
  // characters.
  EXPECT_EQ(build_summary_system_prompt("zh").size(), 397u);
  EXPECT_EQ(build_summary_system_prompt("en").size(), 439u);
  // Only a trimmed description over 10 bytes counts; it goes in untrimmed.
  EXPECT_EQ(build_summary_user_message("T", "U", " 0123456789 ", "en"), "Page Title: T\nURL: U");
  // Trimmed, this text is 11 bytes, one over the bound. The outer spaces survive in the message,
  // hence the double space after the colon.
  EXPECT_EQ(build_summary_user_message("T", "U", " 0123456789a ", "zh"),
            "网页标题: T\nURL: U\nMeta Description:  0123456789a ");
  // Four characters of three bytes each make 12 bytes, which passes a bound counted in bytes;
  // counted in characters it would fail.
  EXPECT_EQ(build_summary_user_message("T", "U", "四个汉字", "en"),
            "Page Title: T\nURL: U\nMeta Description: 四个汉字");

  struct Case {
    const char* answer;
    const char* summary;
    const char* title;
  };
  // The two cleaners differ in which quotes they take off. For summaries, backticks and single
  // quotes go too, but just one layer: '"both"' becomes "both" with its double quotes kept. Titles
  // lose only the double quotes here. Both trim before and after unquoting, and the ideographic
  // space U+3000 counts as whitespace.
  const Case cases[] = {
      {"  \"A page.\"  ", "A page.", "A page."}, {"`code`", "code", "`code`"},
      {"'\"both\"'", "\"both\"", "'\"both\"'"},  {"\u3000\"x\" \n", "x", "x"},
      {"\" spaced \"", "spaced", "spaced"},      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_summary_text(c.answer), c.summary) << c.answer;
    EXPECT_EQ(clean_generated_title(c.answer), c.title) << c.answer;
  }
}

TEST(AiReplies, TagListExtraction) {
  // The array is found inside prose and a code fence. Blank entries are dropped before the limit
  // of 2 applies: counting the blank one would leave only "a". Kept tags are not trimmed, so " b "
  // stays as it is.
  auto tags = extract_tag_list("Sure!\n```json\n[\"a\", \"   \", \" b \", \"c\"]\n```", 2);
  ASSERT_TRUE(tags.ok()) << tags.error().message;
  EXPECT_EQ(*tags, (std::vector<std::string>{"a", " b "}));
  // A limit of zero gives an empty list, not an error.
  EXPECT_TRUE(extract_tag_list("[\"a\",\"b\"]", 0)->empty());
  EXPECT_TRUE(extract_tag_list("[]", 3)->empty());

  struct Case {
    const char* answer;
    const char* message;
  };
  // The text from the first [ to the last ] is parsed as one array. In "] then [" the brackets are
  // in the wrong order, so nothing is found. In ["a"] and ["b"] the span covers both arrays: the
  // first ends at column 5, and the stray word starting at column 7 is reported.
  const Case failures[] = {
      {"", "No JSON array found in response"},
      {"no array", "No JSON array found in response"},
      {"] then [", "No JSON array found in response"},
      {"[1, 2]", "Failed to parse tags: invalid type: integer `1`, expected a string at line 1 column 2"},
      {"[\"a\"] and [\"b\"]", "Failed to parse tags: trailing characters at line 1 column 7"},
  };
  for (const auto& c : failures) {
    auto result = extract_tag_list(c.answer, 5);
    ASSERT_FALSE(result.ok()) << c.answer;
    EXPECT_EQ(result.error().code, "VALIDATION_ERROR");
    EXPECT_EQ(result.error().message, c.message) << c.answer;
  }
}

TEST(AiFolders, PathMapFollowsParentsAndSurvivesCycles) {
  // The folders cover a root, a child, a parent id that matches no folder, and two folders that
  // are each other's parent. Following parents without a guard would loop forever on the last
  // pair.
  const std::vector<FolderInfo> folders = {
      {"t", std::nullopt, "Tech", 0}, {"f", "t", "Frontend", 0}, {"o", "missing", "Orphan", 0},
      {"c1", "c2", "Loop A", 0},      {"c2", "c1", "Loop B", 0},
  };
  FolderPathMap map = build_folder_path_map(folders);
  ASSERT_EQ(map.size(), 5u);
  EXPECT_EQ(map[0], (std::pair<std::string, std::string>{"t", "Tech"}));
  EXPECT_EQ(map[1].second, "Tech / Frontend");
  EXPECT_EQ(map[2].second, "Orphan");
  // Only a non-empty path is required here, so the point at which the walk leaves the cycle is not
  // fixed by this test.
  EXPECT_FALSE(map[3].second.empty());

  // The folder list is compact JSON with no space after the comma, unlike the tag list in the tags
  // prompt.
  const std::string prompt = build_folder_system_prompt("en", build_folder_path_map({folders[0], folders[1]}));
  EXPECT_NE(prompt.find("## Existing Folders\n[\"Tech\",\"Tech / Frontend\"]\n\n## Rules"), std::string::npos);
  EXPECT_NE(build_folder_system_prompt("zh", {}).find("## 当前已有的文件夹\n[]\n"), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("- Do not add any explanatory text, only return JSON"));
}

TEST(AiFolders, SuggestionMatching) {
  const FolderPathMap paths =
      build_folder_path_map({{"t", std::nullopt, "Tech", 0}, {"r", std::nullopt, "Reading List", 1}});
  struct Case {
    const char* answer;
    FolderSuggestion expected;
  };
  // An "existing" path is matched ignoring case, and an unknown one can fall back to a known
  // folder, as Tech / Databases does to Tech. With no match the result turns into "new", named
  // after the last path segment rather than the model's own name. For "new", the parent must match
  // exactly: "Tech" gives parent t, "tech" gives none. "Existing" with a capital counts as new,
  // and there a supplied empty name is kept.
  const Case cases[] = {
      {R"(Here: ```{"type":"existing","path":"Tech","reason":"fits"}``` done)",
       {"existing", "t", "Tech", std::nullopt, std::nullopt, "fits"}},
      {R"({"type":"existing","path":"reading list"})", {"existing", "r", "Reading List", {}, {}, {}}},
      {R"({"type":"existing","path":"Tech / Databases"})", {"existing", "t", "Tech", {}, {}, {}}},
      {R"({"type":"existing","path":"Cooking / Cakes","newFolderName":"ignored"})",
       {"new", {}, "Cooking / Cakes", "Cakes", {}, {}}},
      {R"({"type":"new","path":"Tech / AI Tools"})", {"new", {}, "Tech / AI Tools", "AI Tools", "t", {}}},
      {R"({"type":"new","path":"tech / AI Tools"})", {"new", {}, "tech / AI Tools", "AI Tools", {}, {}}},
      {R"({"type":"Existing","path":"Tech","newFolderName":""})", {"new", {}, "Tech", "", {}, {}}},
      {R"({"type":"new","path":"Solo","reason":null})", {"new", {}, "Solo", "Solo", {}, {}}},
  };
  for (const auto& c : cases) {
    auto got = parse_folder_suggestion(c.answer, paths);
    ASSERT_TRUE(got.ok()) << c.answer << ": " << got.error().message;
    EXPECT_EQ(*got, c.expected) << c.answer;
  }

  struct Failure {
    const char* answer;
    const char* message;
  };
  // Columns count within the extracted object text. The missing field is noticed at the closing
  // brace, character 14. In the last answer the first object takes 25 characters and a space
  // follows, so the second one starts at 27.
  const Failure failures[] = {
      {"nothing", "No JSON object found in response"},
      {"} {", "No JSON object found in response"},
      {R"({"type":"new"})", "Failed to parse folder suggestion: missing field `path` at line 1 column 14"},
      {R"({"type":"new","path":"a"} {"type":"new","path":"b"})",
       "Failed to parse folder suggestion: trailing characters at line 1 column 27"},
  };
  for (const auto& f : failures) {
    auto got = parse_folder_suggestion(f.answer, paths);
    ASSERT_FALSE(got.ok()) << f.answer;
    EXPECT_EQ(got.error().message, f.message);
  }
}

TEST(ChatCompletion, SendsTheRequestAndReadsTheFirstChoice) {
  FakeChatServer server({FakeChatServer::ok("first")});
  // Three trailing slashes must shrink to the single one seen in the request target below.
  auto answer = chat_completion(config_for(server, "/v1///"), "sys \"q\"", "用户", 0.3f, 100);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(*answer, "first");
  auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].target, "/v1/chat/completions");
  EXPECT_EQ(received[0].header("authorization"), "Bearer sk-test");
  // The whole body is compared, so key order matters too. The temperature must be written as 0.3:
  // widening the float 0.3f to double would print 0.30000001192092896. Chinese text goes out as
  // raw UTF-8.
  EXPECT_EQ(received[0].body, R"({"model":"model-x","messages":[{"role":"system","content":"sys \"q\""},)"
                              R"({"role":"user","content":"用户"}],"temperature":0.3,"max_tokens":100})");
}

TEST(ChatCompletion, FailureTexts) {
  auto reply = [](int status, std::string body) {
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  };
  // The connection ends before the announced body is complete. The error then shows an empty body
  // after the dash, not the partial text.
  ScriptedReply cut = reply(500, "part");
  cut.cut_short = true;
  // Replies are used up in this order, one for each entry of expected below, so both lists must
  // change together. An empty choices list means no content, whereas a null content fails to
  // parse.
  FakeChatServer server({
      reply(401, R"({"error":{"message":"bad key"}})"),
      cut,
      reply(200, R"({"choices":[]})"),
      reply(200, R"({"choices":[{"message":{"content":null}}]})"),
      reply(200, R"({"choices":[{"message":{"content":""}}],"id":"x","usage":{}})"),
      reply(200, "not json"),
      reply(418, "\xff teapot"),
  });
  const std::string url = server.base_url() + "/v1/chat/completions";
  const std::string expected[] = {
      R"(AI API error: 401 Unauthorized - {"error":{"message":"bad key"}})",
      "AI API error: 500 Internal Server Error - ",
      "AI returned no content",
      "Failed to parse AI response: error decoding response body for url (" + url + ")",
      "",  // an empty content is an answer
      "Failed to parse AI response: error decoding response body for url (" + url + ")",
      "AI API error: 418 I'm a teapot - \xEF\xBF\xBD teapot",
  };
  for (const auto& want : expected) {
    auto answer = chat_completion(config_for(server), "s", "u", 0.3f, 100);
    // An empty string can mark the success case because no failure text here is empty.
    if (want.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error().message;
      EXPECT_EQ(*answer, "");
    } else {
      ASSERT_FALSE(answer.ok()) << want;
      EXPECT_EQ(answer.error().code, "VALIDATION_ERROR");
      EXPECT_EQ(answer.error().message, want);
    }
  }

  // Without its slashes this address has no host left, so the request can't even be built.
  auto builder = chat_completion(AiConfig{"///", "k", "m"}, "s", "u", 0.3f, 100);
  EXPECT_EQ(builder.error().message, "AI request failed: builder error");
  // A line break is not allowed in a header value, so this key fails before anything is sent.
  auto bad_key = chat_completion(AiConfig{server.base_url(), "k\nX: y", "m"}, "s", "u", 0.3f, 100);
  EXPECT_EQ(bad_key.error().message, "AI request failed: builder error");
  // Seven requests came from the loop; the two builder errors added none.
  EXPECT_EQ(server.requests().size(), 7u);
}

TEST(Suggestions, EachOperationSendsItsPromptsAndShapesTheAnswer) {
  FakeChatServer server({
      FakeChatServer::ok("[\"rust\", \"web\", \"db\"]"),
      FakeChatServer::ok("\"A tool for things.\""),
      FakeChatServer::ok("{\"type\":\"new\",\"path\":\"Dev / Tools\"}"),
      FakeChatServer::ok(" \"Better Title\" "),
  });
  const AiConfig config = config_for(server);
  const PageInfo page{"Title", "https://example.com", std::nullopt, "zh-CN"};

  // The setting is "system", so the page's zh-CN locale picks the language. The limit of 2 cuts
  // the third tag from the answer.
  auto tags = suggest_tags(config, AiTagsConfig{true, 2, false, "system"}, page, {});
  ASSERT_TRUE(tags.ok()) << tags.error().message;
  EXPECT_EQ(*tags, (std::vector<std::string>{"rust", "web"}));
  // Automatic generation is off, yet a direct call still gets a summary.
  auto summary = suggest_summary(config, AiSummaryConfig{false, "english"}, page);
  EXPECT_EQ(*summary, "A tool for things.");
  // The answer's path Dev / Tools is split so that its parent resolves to folder d.
  auto folder = suggest_folder(config, AiFolderConfig{true, "system"}, page, {{"d", std::nullopt, "Dev", 0}});
  ASSERT_TRUE(folder.ok()) << folder.error().message;
  EXPECT_EQ(folder->parent_id, std::optional<std::string>("d"));
  auto title = generate_title(config, AiTitleConfig{true, false, "english"}, "https://example.com", "old");
  EXPECT_EQ(*title, "Better Title");

  auto received = server.requests();
  ASSERT_EQ(received.size(), 4u);
  // The search runs over the raw JSON body, so quotes inside a prompt appear escaped, as in the
  // Dev check below.
  auto has = [&](std::size_t i, const std::string& text) { return received[i].body.find(text) != std::string::npos; };
  EXPECT_TRUE(has(0, "你是一个书签标签推荐专家"));  // the locale chose Chinese
  EXPECT_TRUE(has(0, "\"max_tokens\":100"));
  EXPECT_TRUE(has(1, "You are a webpage content summarizer"));  // the setting chose English
  EXPECT_TRUE(has(2, "\"max_tokens\":200"));
  EXPECT_TRUE(has(2, "[\\\"Dev\\\"]"));
  EXPECT_TRUE(has(3, "Use English"));
}

}  // namespace
}  // namespace tessaravine::host::ai

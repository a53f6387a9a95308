/*
 * Feeds raw JSON text to parse_request() and checks either the exact refusal message or the action
 * and members it produced. Refusals go through error_of(); accepted requests are opened with
 * std::get on the returned variant. The cases show two stages: the text and the action are judged
 * while reading and report a position, then the chosen action's members are checked and report
 * none.
 */
#include <gtest/gtest.h>

#include "native-host/request.h"

namespace tessaravine::host {
namespace {

using namespace request;

// An unexpected success is recorded as a failure and gives an empty string, so callers can go on
// comparing without touching a missing error.
std::string error_of(std::string_view payload) {
  auto parsed = parse_request(payload);
  EXPECT_FALSE(parsed.ok()) << payload;
  return parsed.ok() ? std::string() : parsed.error();
}

TEST(RequestReader, RefusesWithTheReadersMessages) {
  // The names stand in the order the message lists them, so a new action has to be added here at
  // the matching place.
  const std::string all_actions =
      "one of `saveBookmark`, `checkUrl`, `ping`, `getSpaces`, `getFolders`, `getTags`, `getAiTagsConfig`, "
      "`setAiTagsConfig`, `suggestTags`, `getAiSummaryConfig`, `setAiSummaryConfig`, `suggestSummary`, "
      "`getAiFolderConfig`, `setAiFolderConfig`, `suggestFolder`, `createFolder`, `getAiTitleConfig`, "
      "`generateTitle`";
  struct Case {
    std::string payload;
    std::string message;
  };
  // Columns count from 1. With the repeated action, the second key ends at column 25, where the
  // duplicate is noticed; a second object after a 17-character one and a space is reported at 19.
  // A repeated member counts even if its first value was null, and 256 is the first integer too
  // large for u8.
  const Case cases[] = {
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\"ping\"", "invalid type: string \"ping\", expected internally tagged enum NativeRequest at line 1 column 6"},
      {"null", "invalid type: null, expected internally tagged enum NativeRequest at line 1 column 4"},
      {"{}", "missing field `action` at line 1 column 2"},
      {R"({"action":"ping","action":"ping"})", "duplicate field `action` at line 1 column 25"},
      {R"({"action":null})", "invalid type: null, expected variant identifier at line 1 column 14"},
      {R"({"action":"Ping"})", "unknown variant `Ping`, expected " + all_actions + " at line 1 column 16"},
      // The action is judged as soon as it is read, before later faults.
      {R"({"action":"nope", "x": })", "unknown variant `nope`, expected " + all_actions + " at line 1 column 16"},
      {R"({"x": , "action":"nope"})", "expected value at line 1 column 7"},
      {R"({"action":"saveBookmark"})", "missing field `url`"},
      {R"({"action":"suggestTags"})", "missing field `title`"},
      {R"({"action":"createFolder","parentId":"p"})", "missing field `title`"},
      {R"({"action":"saveBookmark","URL":"u","title":"t"})", "missing field `url`"},
      {R"({"action":"saveBookmark","url":"a","url":"b","title":"t"})", "duplicate field `url`"},
      {R"({"action":"checkUrl","url":"u","spaceId":null,"spaceId":"s"})", "duplicate field `spaceId`"},
      {R"({"action":"saveBookmark","url":"u","title":"t","tags":"a"})",
       "invalid type: string \"a\", expected a sequence"},
      {R"({"action":"saveBookmark","url":"u","title":"t","tags":["a",1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"action":"saveBookmark","url":1,"title":"t"})", "invalid type: integer `1`, expected a string"},
      {R"({"action":"setAiTagsConfig"})", "missing field `config`"},
      {R"({"action":"setAiTagsConfig","config":null})", "invalid type: null, expected struct AiTagsConfig"},
      {R"({"action":"setAiTagsConfig","config":{"enabled":true,"maxTags":256,"onlyExistingTags":false,"language":"x"}})",
       "invalid value: integer `256`, expected u8"},
      {R"({"action":"ping"} {"action":"ping"})", "trailing characters at line 1 column 19"},
      {R"({"action":"ping"} x)", "trailing characters at line 1 column 19"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.payload), c.message) << c.payload;
}

TEST(RequestReader, ReadsMembersInAnyOrderAndSkipsUnknownOnes) {
  // Ping doesn't read spaceId, so its value goes unjudged; the blanks and the line end around the
  // object are allowed too.
  auto ping = parse_request(R"( {"spaceId": 5, "deep": [{"a": [1, {"b": null}]}], "action": "ping"} )"
                            "\r\n");
  ASSERT_TRUE(ping.ok()) << ping.error();
  EXPECT_TRUE(std::holds_alternative<Ping>(*ping));

  auto save = parse_request(R"({"title":"","url":"","config":{},"action":"saveBookmark"})");
  ASSERT_TRUE(save.ok()) << save.error();
  const auto& bookmark = std::get<SaveBookmark>(*save);
  // Empty title and url are accepted: the reader checks presence and type, not content.
  EXPECT_EQ(bookmark.url, "");
  EXPECT_FALSE(bookmark.tags.has_value());
  EXPECT_FALSE(bookmark.space_id.has_value());

  auto full =
      parse_request(R"({"action":"saveBookmark","url":"https://e.com","title":"标题","tags":[],"parentId":null,)"
                    R"("spaceId":"","ogImage":"img","description":"d","favicon":"f"})");
  ASSERT_TRUE(full.ok()) << full.error();
  const auto& all = std::get<SaveBookmark>(*full);
  EXPECT_EQ(all.title, "标题");
  // An empty list is kept as a present value, while a null parentId counts as absent and an empty
  // spaceId stays an empty string.
  ASSERT_TRUE(all.tags.has_value());
  EXPECT_TRUE(all.tags->empty());
  EXPECT_FALSE(all.parent_id.has_value());
  EXPECT_EQ(all.space_id, std::optional<std::string>(""));
  EXPECT_EQ(all.og_image, std::optional<std::string>("img"));

  // A number would be refused for a string member, so success shows that this action skips
  // spaceId.
  auto summary = parse_request(R"({"action":"suggestSummary","title":"t","url":"u","spaceId":7})");
  ASSERT_TRUE(summary.ok()) << summary.error();

  auto config =
      parse_request(R"({"action":"setAiFolderConfig","config":{"language":"system","extra":[1],"enabled":true}})");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(std::get<SetAiFolderConfig>(*config).config, (AiFolderConfig{true, "system"}));
}

TEST(RequestReader, NestingLimit) {
  // Builds levels - 1 arrays inside the request object: 127 gives 126 arrays and is accepted, 128
  // gives 127 and is refused, even though the member is unknown and its value is skipped.
  auto nested = [](int levels) {
    // The request object is the first level.
    std::string inner;
    for (int i = 1; i < levels; ++i) inner += "[";
    for (int i = 1; i < levels; ++i) inner += "]";
    return R"({"action":"ping","x":)" + inner + "}";
  };
  EXPECT_TRUE(parse_request(nested(127)).ok());
  EXPECT_NE(error_of(nested(128)).find("recursion limit exceeded"), std::string::npos);
}

}  // namespace
}  // namespace tessaravine::host

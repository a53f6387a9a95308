// The texts of tag suggestion and title generation.

#include <gtest/gtest.h>

#include "app/api/tag_prompts.h"
#include "shared/ai/tag_prompts.h"
#include "shared/ai/title_prompts.h"
#include "shared/util/text.h"

namespace tessaravine::app::api {
namespace {

// The local API leaves rules 6 and 7 out when the space has no tags.
constexpr auto kApi = NoExistingTags::drop_rules;

// The prompts are compared as whole strings, so a changed space, line break or rule number fails
// the test.
TEST(TagPrompts, SystemMessageByLanguageAndExistingTags) {
  // The third argument decides whether existing tags count: with false, the list {"x"} leaves no
  // trace in the text.
  EXPECT_EQ(build_tag_suggestion_system_prompt("zh", 5, false, {"x"}, kApi),
            "你是一个书签标签推荐专家。根据网页的标题和 URL，推荐最相关的标签。\n\n## 规则\n"
            "1. 最多推荐 5 个标签\n2. 标签应简洁，1-3 个词\n3. 使用中文标签\n"
            "4. 只返回 JSON 数组，格式: [\"标签1\", \"标签2\"]\n5. 不要添加任何解释文字");
  const std::string english =
      "You are a bookmark tag recommendation expert. Recommend the most relevant tags based on the webpage title "
      "and URL.\n\n## Rules\n1. Recommend at most 255 tags\n2. Tags should be concise, 1-3 words\n3. Use English "
      "tags\n4. Return only a JSON array, format: [\"tag1\", \"tag2\"]\n5. Do not add any explanatory text";
  // Only the exact code "zh" gets the Chinese text: "zh-CN", upper-case "ZH" and an empty code all
  // get the English one.
  for (std::string code : {"en", "zh-CN", "ZH", ""}) {
    EXPECT_EQ(build_tag_suggestion_system_prompt(code, 255, false, {}, kApi), english) << code;
  }
  EXPECT_EQ(build_tag_suggestion_system_prompt("en", 255, true, {}, kApi), english);
  EXPECT_EQ(build_tag_suggestion_system_prompt("en", 255, true, {"新闻", "say \"hi\"\\"}, kApi),
            english +
                "\n6. Only select from existing tags: [\"新闻\", \"say \\\"hi\\\"\\\\\"]"
                "\n7. If no suitable existing tags, return empty array []");
  // Cutting off the length of the prompt without tags leaves just what the tags add, which works
  // because the shorter prompt is the start of the longer one.
  EXPECT_EQ(build_tag_suggestion_system_prompt("zh", 1, true, {"a"}, kApi)
                .substr(build_tag_suggestion_system_prompt("zh", 1, false, {}, kApi).size()),
            "\n6. 只能从以下已有标签中选择: [\"a\"]\n7. 如果没有合适的已有标签，返回空数组 []");
  // The length 2 is needed because the text begins with a NUL, where a plain literal would end as
  // an empty string.
  EXPECT_EQ(debug_list({"a\tb\n\r", std::string("\0x", 2), "\x7f\u200b"}),
            "[\"a\\tb\\n\\r\", \"\\0x\", \"\\u{7f}\\u{200b}\"]");
}

TEST(TagPrompts, UserMessage) {
  EXPECT_EQ(build_tag_suggestion_user_prompt(" T ", "u", std::nullopt, "en"), "Page Title:  T \nURL: u");
  // An empty description still gets its line; only nullopt leaves it out.
  EXPECT_EQ(build_tag_suggestion_user_prompt("T", "u", std::string(), "en"), "Page Title: T\nURL: u\nDescription: ");
  EXPECT_EQ(build_tag_suggestion_user_prompt("标题", "u", std::string("d"), "zh"), "网页标题: 标题\nURL: u\n描述: d");
}

TEST(TagPrompts, LanguageFromSettingThenLocale) {
  struct Case {
    std::string setting;
    std::optional<std::string> locale;
    std::string code;
  };
  // With "system" the locale must begin with lower-case "zh" to give Chinese, and a missing locale
  // gives Chinese too, while an empty one gives English.
  const Case cases[] = {
      {"system", std::nullopt, "zh"}, {"system", "en-US", "en"}, {"system", "zh-CN", "zh"}, {"system", "zh", "zh"},
      {"system", "z", "en"},          {"system", "ZH-cn", "en"}, {"system", "", "en"},      {"english", "zh", "en"},
      {"chinese", "en", "zh"},        {"Chinese", "en", "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tag_language(c.setting, c.locale), c.code) << c.setting << " " << c.locale.value_or("(none)");
  }
}

TEST(TitleCleaning, QuotesAndWhiteSpaceAtTheEnds) {
  // The results fit three steps: trim, strip the runs of quotes at both ends, trim again. So `" "
  // "` loses its outer quotes, then its blanks, and keeps the middle quote, as quotes are not
  // stripped a second time.
  const std::pair<std::string, std::string> cases[] = {
      {"  \"Title\"  ", "Title"},
      {"\"\"Title\"\"", "Title"},
      {"a \"b\" c", "a \"b\" c"},
      {"\u201cTitle\u201d", "\u201cTitle\u201d"},
      {"\"\"", ""},
      {" \" \" ", ""},
      {"\" \" \"", "\""},
      {"\u3000\"x\"\u00a0\n", "x"},
      {"line one\nline two", "line one\nline two"},
  };
  for (const auto& [reply, title] : cases) EXPECT_EQ(clean_generated_title(reply), title) << reply;
}

}  // namespace
}  // namespace tessaravine::app::api

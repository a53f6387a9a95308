/*
 * Pins the default AI feature settings and the exact wording of the title prompts. The defaults
 * are compared as whole records. The prompts are checked line by line or as full strings, so an
 * edit to their text has to be made here too.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "shared/ai/feature_defaults.h"
#include "shared/ai/title_prompts.h"

using namespace tessaravine;

TEST(AiDefaults, EveryFeatureOffWithSystemLanguage) {
  // The 3 is maxTags, which keeps its default even though the feature is off.
  EXPECT_EQ(default_ai_tags_config(), (AiTagsConfig{false, 3, false, "system"}));
  EXPECT_EQ(default_ai_summary_config(), (AiSummaryConfig{false, "system"}));
  EXPECT_EQ(default_ai_title_config(), (AiTitleConfig{false, false, "system"}));
  EXPECT_EQ(default_ai_folder_config(), (AiFolderConfig{false, "system"}));
}

TEST(TitlePrompts, SystemMessageRuleFollowsTheLanguageExactly) {
  struct Case {
    const char* language;
    // Only the exact lowercase names select a language. "Chinese", "system" and an empty string
    // all fall back to keeping the original title's language.
    const char* rule;
  } cases[] = {
      {"chinese", "5. 使用中文"},
      {"english", "5. Use English"},
      {"Chinese", "5. 使用与原标题相同的语言"},
      {"system", "5. 使用与原标题相同的语言"},
      {"", "5. 使用与原标题相同的语言"},
  };
  for (const auto& c : cases) {
    std::string prompt = build_title_system_prompt(c.language);
    std::vector<std::string> lines;
    std::istringstream in(prompt);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 16u) << c.language;
    // getline gives 16 lines with or without a final newline, so its absence needs a check of its
    // own.
    EXPECT_NE(prompt.back(), '\n');
    EXPECT_EQ(lines[3], "1. 去除无用的后缀（如\"- 知乎\"、\"| Medium\"、\"- YouTube\"等网站名称）");
    EXPECT_EQ(lines[6], "4. 如果原标题已经很简洁，可以保持不变");
    EXPECT_EQ(lines[7], c.rule) << c.language;
    EXPECT_EQ(lines[8], "6. 只返回优化后的标题文本，不要添加任何解释");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[15], "输出：Building a REST API with Node.js");
  }
}

TEST(TitlePrompts, UserMessageWithAndWithoutTitle) {
  struct Case {
    // An empty title counts as none, but a single space is kept as a title, so nothing is trimmed.
    // The braces in the last row must come through as plain text.
    std::optional<std::string> title;
    const char* expected;
  } cases[] = {
      {std::nullopt, "URL: https://a.example/x\n\n请根据 URL 生成一个简洁的标题："},
      {"", "URL: https://a.example/x\n\n请根据 URL 生成一个简洁的标题："},
      {" ", "URL: https://a.example/x\n原标题:  \n\n请优化这个标题："},
      {"Rust - 知乎 {}", "URL: https://a.example/x\n原标题: Rust - 知乎 {}\n\n请优化这个标题："},
  };
  for (const auto& c : cases) EXPECT_EQ(build_title_user_prompt("https://a.example/x", c.title), c.expected);
}

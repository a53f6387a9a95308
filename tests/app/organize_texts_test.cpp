// The texts of the organisation requests and the reading of the service's
// replies: pure functions, checked against tables and reference files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/ai/organize_prompts.h"
#include "app/ai/organize_replies.h"
#include "tests/support/sandbox.h"

namespace tessaravine::app::ai {
namespace {

// Reads a reference text from the source tree named by TV_SOURCE_DIR. ASSERT can't be used in a
// function that returns a value, so the null check after the EXPECT is what keeps a null pointer
// out of the path.
std::string reference_prompt(const std::string& name) {
  const char* source = std::getenv("TV_SOURCE_DIR");
  EXPECT_NE(source, nullptr);
  if (source == nullptr) return {};
  return testing::read_file(std::filesystem::path(source) / "tests/app/organize_prompts" / (name + ".txt"));
}

TEST(OrganizePrompts, SystemPromptsAreTheReferenceTextsByLocale) {
  struct Case {
    std::string locale;
    std::string language;
  };
  // Only an exact lower-case "en" start picks English.
  const Case cases[] = {{"en", "en"}, {"en-US", "en"}, {"enx", "en"},   {"EN", "zh"}, {"En-us", "zh"},
                        {"e", "zh"},  {"", "zh"},      {"zh-CN", "zh"}, {" en", "zh"}};
  // The three prompts must agree on the language for a locale, so each is compared with its own
  // file: "en-US" with organize_en, phase1_en and phase2_en, and "EN" with the zh ones.
  for (const auto& c : cases) {
    EXPECT_EQ(organize_system_prompt(c.locale), reference_prompt("organize_" + c.language)) << c.locale;
    EXPECT_EQ(phase1_system_prompt(c.locale), reference_prompt("phase1_" + c.language)) << c.locale;
    EXPECT_EQ(phase2_system_prompt(c.locale), reference_prompt("phase2_" + c.language)) << c.locale;
  }
  // Whole texts, ending with their last line.
  EXPECT_TRUE(organize_system_prompt("en").starts_with("You are a bookmark organization expert."));
  EXPECT_TRUE(phase2_system_prompt("zh").ends_with("- 确保每个书签都有分配"));
}

TEST(OrganizePrompts, OnePassUserMessage) {
  // The entries differ in what they lack. The last also has quotes and braces in its title, which
  // must reach the message unchanged and not be taken for a placeholder.
  const std::vector<BookmarkDetail> list = {
      {"id-1", "Vite", "https://vitejs.dev/guide", "Dev/Web", "Build tool"},
      // No URL, empty description, top level: no description or location line.
      {"id-2", "Notes", "", "", ""},
      {"id-3", "A \"quoted\" {title}", "u", "", std::nullopt},
  };
  // An empty description or location drops its line, but an empty URL keeps its label. A blank
  // line follows each entry, and one more newline comes before the closing request.
  EXPECT_EQ(build_organize_user_prompt(list, "en-GB"),
            "Please organize the following 3 bookmarks:\n\n"
            "1. [ID: id-1]\n   Title: Vite\n   URL: https://vitejs.dev/guide\n   Description: Build tool\n"
            "   Current Location: Dev/Web\n\n"
            "2. [ID: id-2]\n   Title: Notes\n   URL: \n\n"
            "3. [ID: id-3]\n   Title: A \"quoted\" {title}\n   URL: u\n\n"
            "\nPlease analyze the content and purpose of these bookmarks, and output the organization suggestion in "
            "JSON format.");
  EXPECT_EQ(
      build_organize_user_prompt(list, "zh"),
      "请整理以下 3 个书签：\n\n"
      "1. [ID: id-1]\n   标题: Vite\n   URL: https://vitejs.dev/guide\n   描述: Build tool\n   当前位置: Dev/Web\n\n"
      "2. [ID: id-2]\n   标题: Notes\n   URL: \n\n"
      "3. [ID: id-3]\n   标题: A \"quoted\" {title}\n   URL: u\n\n"
      "\n请分析这些书签的内容和用途，输出整理建议的 JSON。");
  // Without entries, the blank line after the heading and the newline before the request remain,
  // which makes three newlines in a row.
  EXPECT_EQ(build_organize_user_prompt({}, "en"),
            "Please organize the following 0 bookmarks:\n\n\nPlease analyze the content and purpose of these "
            "bookmarks, and output the organization suggestion in JSON format.");
}

TEST(OrganizePrompts, PhaseUserMessages) {
  // "unknown" is what extract_domain gives for a bookmark without a usable address, and it is
  // printed like any other domain.
  const std::vector<BookmarkBrief> briefs = {{"a", "Vite", "vitejs.dev"}, {"b", "Notes", "unknown"}};
  EXPECT_EQ(build_phase1_user_prompt(briefs, "en"),
            "Please generate a suitable folder structure based on the following 2 bookmarks:\n\n"
            "- Vite (vitejs.dev)\n- Notes (unknown)\n\nPlease output the folder structure in JSON format.");
  EXPECT_EQ(build_phase1_user_prompt(briefs, "zh"),
            "请根据以下 2 个书签生成合适的文件夹分类结构：\n\n- Vite (vitejs.dev)\n- Notes (unknown)\n\n"
            "请输出 JSON 格式的文件夹结构。");

  // The batch index counts from 0 and the message from 1, so index 0 of 3 reads as 1/3.
  Phase2Input input{{"Dev", "Dev/Web"}, briefs, 0, 3};
  EXPECT_EQ(build_phase2_user_prompt(input, "en"),
            "This is batch 1/3.\n\n## Available Folder Paths\n\n- Dev\n- Dev/Web\n\n"
            "## Bookmarks to Assign (2 items)\n\n- [a] Vite (vitejs.dev)\n- [b] Notes (unknown)\n\n"
            "Please assign each bookmark to the most appropriate folder, output in JSON format.");
  EXPECT_EQ(build_phase2_user_prompt(input, "zh"),
            "这是第 1/3 批书签。\n\n## 可用文件夹路径\n\n- Dev\n- Dev/Web\n\n"
            "## 需要分配的书签（2 个）\n\n- [a] Vite (vitejs.dev)\n- [b] Notes (unknown)\n\n"
            "请将每个书签分配到最合适的文件夹，输出 JSON 格式。");
  // A single batch has no batch line; empty lists keep their headings.
  EXPECT_EQ(build_phase2_user_prompt(Phase2Input{{}, {}, 0, 1}, "en"),
            "## Available Folder Paths\n\n\n## Bookmarks to Assign (0 items)\n\n\n"
            "Please assign each bookmark to the most appropriate folder, output in JSON format.");
  // The index is the largest 32-bit signed integer. Adding 1 in that type would overflow, so the
  // sum has to be made in a wider one. An index beyond the total is printed as it is.
  EXPECT_TRUE(build_phase2_user_prompt(Phase2Input{{}, {}, 2147483647, 2}, "en")
                  .starts_with("This is batch 2147483648/2.\n\n"));
}

TEST(OrganizeReplies, ExtractJsonBlock) {
  struct Case {
    std::string reply;
    std::string block;
  };
  // The cases follow the order of the attempts: a json fence, then any other fence, then the span
  // from the first brace to the last, then the whole reply. The result need not be valid JSON: two
  // objects with words between them come back as one span, and it is left to the parsers to refuse
  // it.
  const Case cases[] = {
      // Fenced as json, with text around it.
      {"Here it is:\n```json\n{\"a\": 1}\n```\nAnything else?", "{\"a\": 1}"},
      {"```json {\"a\":1}```", "{\"a\":1}"},
      // Another fence word, or none: from the next line to the closing fence.
      {"```js\n{\"a\":1}\n```", "{\"a\":1}"},
      {"```\n  {\"a\":1}\n```", "{\"a\":1}"},
      {"```{\"a\":1}```", "{\"a\":1}"},
      // A json fence after a plain block wins.
      {"```\nplain\n```\n```json\n{\"b\":2}\n```", "{\"b\":2}"},
      // Unicode white space is trimmed too.
      {"```json\n\u3000{}\u00a0\n```", "{}"},
      // A fence never closed falls through to the braces.
      {"```json\n{\"a\":{\"b\":[1]}}", "{\"a\":{\"b\":[1]}}"},
      // Bare and nested objects: first "{" to last "}", untrimmed inside.
      {"Sure: {\"a\":{\"b\":{}}} done.", "{\"a\":{\"b\":{}}}"},
      {"{\"a\":1} and {\"b\":2}", "{\"a\":1} and {\"b\":2}"},
      // No braces in order: the whole reply, trimmed.
      {"} nothing {", "} nothing {"},
      {"  \n just text\t\n", "just text"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_json_block(c.reply), c.block) << c.reply;
}

TEST(OrganizeReplies, ParsersReadTheRecordsAndWordTheirFailures) {
  // Dev has no bookmarkIds and Web has no children in this reply; both are read as empty lists, so
  // the service may leave them out.
  auto organized = parse_organize_response(
      "```json\n{\"suggestedStructure\":[{\"name\":\"Dev\",\"children\":[{\"name\":\"Web\",\"bookmarkIds\":[\"x\"]}]}],"
      "\"bookmarkMoves\":[{\"bookmarkId\":\"x\",\"targetPath\":[\"Dev\",\"Web\"]}]}\n```");
  ASSERT_TRUE(organized.ok()) << organized.error().display();
  EXPECT_EQ(*organized, (OrganizeResult{{{"Dev", {{"Web", {}, {"x"}}}, {}}}, {{"x", {"Dev", "Web"}}}}));
  auto phase1 = parse_phase1_response("{\"structure\":[{\"name\":\"A\"}]}");
  ASSERT_TRUE(phase1.ok());
  EXPECT_EQ(*phase1, (Phase1Result{{{"A", {}}}}));
  // The words before the object are dropped by the same extraction that the one-pass parser relies
  // on.
  auto phase2 = parse_phase2_response("ok: {\"assignments\":[{\"bookmarkId\":\"x\",\"folderPath\":\"A/B\"}]}");
  ASSERT_TRUE(phase2.ok());
  EXPECT_EQ(*phase2, (Phase2Result{{{"x", "A/B"}}}));

  // The one-pass parser carries the extracted text; the phase parsers only
  // the reader's description.
  struct Case {
    std::string reply;
    std::string reason;
  };
  // The brackets balance, so this is well-formed JSON. Nesting it 200 deep must end in an ordinary
  // validation error and not exhaust the stack.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const Case cases[] = {
      {"not json at all", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"a\":1} and {\"b\":2}", "trailing characters at line 1 column 9"},
      {"{\"suggestedStructure\":[],\"structure\":[],\"assignments\":[],\"bookmarkMoves\":1}",
       "invalid type: integer `1`, expected a sequence at line 1 column 75"},
      {"{\"structure\":" + deep + "}", "recursion limit exceeded at line 1 column 141"},
  };
  for (const auto& c : cases) {
    auto one_pass = parse_organize_response(c.reply);
    ASSERT_FALSE(one_pass.ok()) << c.reply;
    EXPECT_EQ(one_pass.error().code, "VALIDATION_ERROR");
    EXPECT_TRUE(one_pass.error().message.starts_with("解析 AI 响应失败: ")) << one_pass.error().message;
    // The text quoted at the end is the extracted block, not the raw reply, so a fence or words
    // around the object would not appear in the message.
    EXPECT_TRUE(one_pass.error().message.ends_with(". 原始内容: " + std::string(extract_json_block(c.reply))))
        << one_pass.error().message;
  }
  // There are no braces to cut at, so the whole reply is the extracted text.
  EXPECT_EQ(parse_organize_response("No JSON").error().message,
            "解析 AI 响应失败: expected value at line 1 column 1. 原始内容: No JSON");
  // Column 25 is the closing brace: a field is known to be missing only once the object ends.
  EXPECT_EQ(
      parse_organize_response("{\"suggestedStructure\":[]}").error().message,
      "解析 AI 响应失败: missing field `bookmarkMoves` at line 1 column 25. 原始内容: {\"suggestedStructure\":[]}");
  EXPECT_EQ(parse_phase1_response("No JSON").error().message, "解析 AI 响应失败: expected value at line 1 column 1");
  // Column 27 is the end of the second key, so a repeated field is refused before its value is
  // read.
  EXPECT_EQ(parse_phase1_response("{\"structure\":[],\"structure\":[]}").error().message,
            "解析 AI 响应失败: duplicate field `structure` at line 1 column 27");
  // A number is not converted to a string; column 31 is the 7 itself.
  EXPECT_EQ(parse_phase2_response("{\"assignments\":[{\"bookmarkId\":7,\"folderPath\":\"A\"}]}").error().message,
            "解析 AI 响应失败: invalid type: integer `7`, expected a string at line 1 column 31");
  EXPECT_EQ(parse_phase2_response("{\"assignments\":" + deep + "}").error().code, "VALIDATION_ERROR");
}

TEST(OrganizeReplies, ExtractDomain) {
  struct Case {
    std::string url;
    std::string domain;
  };
  const Case cases[] = {
      {"https://www.example.com:8443/path/x?q=1", "www.example.com"},
      {"http://Example.ORG/a", "Example.ORG"},
      {"//cdn.example.net/lib.js", "cdn.example.net"},
      {"example.com?ref=1", "example.com"},
      {"mailto:someone@example.com", "mailto"},
      {"HTTPS://example.com/", "HTTPS"},
      {"ftp://files.example.com", "ftp"},
      {"https://", "unknown"},
      {"https:///path", "unknown"},
      {"", "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_domain(c.url), c.domain) << c.url;
}

TEST(OrganizeReplies, CharactersAreCountedNotBytes) {
  // The two Chinese characters take three bytes each in UTF-8, so the text has 9 bytes but 5
  // characters.
  EXPECT_EQ(character_count("整理abc"), 5u);
  // Three characters are 7 bytes here; a cut after 3 bytes would keep only the first character.
  EXPECT_EQ(first_characters("整理abc", 3), "整理a");
  // A limit beyond the end returns the whole text.
  EXPECT_EQ(first_characters("ab", 500), "ab");
}

}  // namespace
}  // namespace tessaravine::app::ai

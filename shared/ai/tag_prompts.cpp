/*
 * Builds the two messages of a tag request and turns the free-form answer back into a list. The
 * system message asks for a bare JSON array, and the reader relies on that shape while tolerating
 * text around it. The tag limit is stated in the prompt and enforced again on reading, since a
 * model may ignore it.
 */
#include "shared/ai/tag_prompts.h"

#include <fmt/format.h>

#include "shared/util/text.h"
#include "shared/json/record.h"

namespace tessaravine {

namespace {

// This is a format string: its one {} takes the tag limit, and a literal brace added here would
// have to be doubled.
constexpr std::string_view kSystemZh =
    "你是一个书签标签推荐专家。根据网页的标题和 URL，推荐最相关的标签。\n"
    "\n"
    "## 规则\n"
    "1. 最多推荐 {} 个标签\n"
    "2. 标签应简洁，1-3 个词\n"
    "3. 使用中文标签\n"
    "4. 只返回 JSON 数组，格式: [\"标签1\", \"标签2\"]\n"
    "5. 不要添加任何解释文字";
// Must stay in step with the Chinese text and end at rule 5, because the rules appended later
// carry on from 6.
constexpr std::string_view kSystemEn =
    "You are a bookmark tag recommendation expert. Recommend the most relevant tags based on the webpage title and "
    "URL.\n"
    "\n"
    "## Rules\n"
    "1. Recommend at most {} tags\n"
    "2. Tags should be concise, 1-3 words\n"
    "3. Use English tags\n"
    "4. Return only a JSON array, format: [\"tag1\", \"tag2\"]\n"
    "5. Do not add any explanatory text";

}  // namespace

std::string build_tag_suggestion_system_prompt(std::string_view language, std::uint8_t max_tags,
                                               bool only_existing_tags, const std::vector<std::string>& existing,
                                               NoExistingTags when_none) {
  const bool zh = language == "zh";
  // The template is picked at run time, so fmt cannot check it while compiling; a malformed one
  // would throw here.
  std::string text = fmt::format(fmt::runtime(zh ? kSystemZh : kSystemEn), max_tags);
  if (only_existing_tags && (!existing.empty() || when_none == NoExistingTags::keep_rules)) {
    text += zh ? "\n6. 只能从以下已有标签中选择: " : "\n6. Only select from existing tags: ";
    text += debug_list(existing);
    text +=
        zh ? "\n7. 如果没有合适的已有标签，返回空数组 []" : "\n7. If no suitable existing tags, return empty array []";
  }
  return text;
}

std::string build_tag_suggestion_user_prompt(std::string_view title, std::string_view url,
                                             const std::optional<std::string>& description, std::string_view language) {
  const bool zh = language == "zh";
  std::string text = zh ? "网页标题: " : "Page Title: ";
  text.append(title).append("\nURL: ").append(url);
  if (description) text.append(zh ? "\n描述: " : "\nDescription: ").append(*description);
  return text;
}

Result<std::vector<std::string>, TagAnswerError> read_tag_answer(std::string_view answer, std::uint8_t max_tags) {
  // The outermost brackets cut away surrounding prose: Sure: ["a", "b"] done gives ["a", "b"].
  const std::size_t open = answer.find('[');
  const std::size_t close = answer.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return TagAnswerError{TagAnswerError::Kind::no_array, {}};
  }
  auto entries = json::from_text_message<std::vector<std::string>>(answer.substr(open, close - open + 1));
  if (!entries.ok()) return TagAnswerError{TagAnswerError::Kind::unreadable, std::move(entries).error()};
  std::vector<std::string> tags;
  for (auto& entry : *entries) {
    // Tested before each push, so a limit of 0 gives an empty list. Blank entries don't use up the
    // limit: with 2, ["a", " ", "b", "c"] gives a and b.
    if (tags.size() >= max_tags) break;
    if (trim_white_space(entry).empty()) continue;
    tags.push_back(std::move(entry));
  }
  return tags;
}

}  // namespace tessaravine

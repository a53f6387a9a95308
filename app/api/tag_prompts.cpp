/*
 * Turns the shared reader's answer into plain tags or an error text, and settles on "zh" or "en"
 * from the setting first and the locale second.
 */
#include "app/api/tag_prompts.h"

#include "shared/ai/tag_prompts.h"

namespace tessaravine::app::api {

Result<std::vector<std::string>, std::string> parse_tag_suggestions(std::string_view reply, std::uint8_t max_tags) {
  auto tags = read_tag_answer(reply, max_tags);
  if (tags.ok()) return std::move(tags).value();
  if (tags.error().kind == TagAnswerError::Kind::no_array) return std::string("AI 响应中未找到有效的 JSON 数组");
  return "解析标签失败: " + tags.error().reader_text;
}

std::string tag_language(std::string_view setting, const std::optional<std::string>& locale) {
  if (setting == "chinese") return "zh";
  if (setting == "english") return "en";
  if (!locale) return "zh";
  if (locale->size() < 2) return "en";
  // Only the first two characters count, and case matters: "zh-CN" gives "zh", "ZH" gives "en".
  return locale->compare(0, 2, "zh") == 0 ? "zh" : "en";
}

}  // namespace tessaravine::app::api

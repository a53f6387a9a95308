/*
 * Builds the two messages of a title request and tidies the answer into a plain title. The
 * instructions are in Chinese whatever language is asked for; the language code changes only rule
 * 5.
 */
#include "shared/ai/title_prompts.h"

#include <fmt/format.h>

#include "shared/util/text.h"

namespace tessaravine {

std::string build_title_system_prompt(std::string_view language) {
  std::string_view rule = language == "chinese"   ? "使用中文"
                          : language == "english" ? "Use English"
                                                  : "使用与原标题相同的语言";
  return fmt::format(
      "你是一个专业的网页标题优化助手。你的任务是将网页标题优化为更简洁、更有意义的书签标题。\n"
      "\n"
      "规则：\n"
      "1. 去除无用的后缀（如\"- 知乎\"、\"| Medium\"、\"- YouTube\"等网站名称）\n"
      "2. 去除多余的符号和空格\n"
      "3. 保留核心信息，使标题简洁明了\n"
      "4. 如果原标题已经很简洁，可以保持不变\n"
      "5. {}\n"
      "6. 只返回优化后的标题文本，不要添加任何解释\n"
      "\n"
      "示例：\n"
      "输入：如何学习 Rust 编程语言？ - 知乎\n"
      "输出：如何学习 Rust 编程语言\n"
      "\n"
      "输入：Building a REST API with Node.js | Tutorial - Medium\n"
      "输出：Building a REST API with Node.js",
      rule);
}

std::string build_title_user_prompt(std::string_view url, const std::optional<std::string>& current_title) {
  // An empty title is treated like a missing one, so the model is never asked to improve nothing.
  if (current_title && !current_title->empty())
    return fmt::format("URL: {}\n原标题: {}\n\n请优化这个标题：", url, *current_title);
  return fmt::format("URL: {}\n\n请根据 URL 生成一个简洁的标题：", url);
}

std::string clean_generated_title(std::string_view answer) {
  // The first trim exposes quotes behind white space and the last removes blanks that stood inside
  // them: ' "" Rust " ' becomes Rust. An answer of quotes alone gives an empty string.
  std::string_view title = trim_white_space(answer);
  while (!title.empty() && title.front() == '"') title.remove_prefix(1);
  while (!title.empty() && title.back() == '"') title.remove_suffix(1);
  return std::string(trim_white_space(title));
}

}  // namespace tessaravine

#include "app/api/tag_prompts.h"

#include <fmt/format.h>

namespace tessaravine::app::api {

namespace {

// Decodes one UTF-8 sequence at `i` (input already valid UTF-8 or not);
// returns the code point and its length, or U+FFFD and 1.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    auto c = static_cast<unsigned char>(s[i + k]);
    return (c & 0xC0) == 0x80 ? (c & 0x3F) : -1;
  };
  if (b < 0x80) return {b, 1};
  if ((b & 0xE0) == 0xC0) {
    int c1 = cont(1);
    if (c1 >= 0) return {static_cast<char32_t>(((b & 0x1F) << 6) | c1), 2};
  } else if ((b & 0xF0) == 0xE0) {
    int c1 = cont(1), c2 = cont(2);
    if (c1 >= 0 && c2 >= 0) return {static_cast<char32_t>(((b & 0x0F) << 12) | (c1 << 6) | c2), 3};
  } else if ((b & 0xF8) == 0xF0) {
    int c1 = cont(1), c2 = cont(2), c3 = cont(3);
    if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
      return {static_cast<char32_t>(((b & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3), 4};
    }
  }
  return {0xFFFD, 1};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Characters written as \u{...} inside a quoted name: controls and the
// invisible format characters.
bool is_unprintable(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
         (c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (n) out += ", ";
    out += '"';
    const std::string& name = names[n];
    for (std::size_t i = 0; i < name.size();) {
      auto [c, len] = decode_at(name, i);
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case 0: out += "\\0"; break;
        default:
          if (is_unprintable(c)) out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
          else out.append(name, i, len);
      }
      i += len;
    }
    out += '"';
  }
  out += "]";
  return out;
}

std::string build_tag_suggestion_system_prompt(std::string_view language, std::uint8_t max_tags,
                                               bool only_existing_tags, const std::vector<std::string>& existing) {
  const bool zh = language == "zh";
  std::string text;
  if (zh) {
    text = fmt::format(
        "你是一个书签标签推荐专家。根据网页的标题和 URL，推荐最相关的标签。\n\n## 规则\n"
        "1. 最多推荐 {} 个标签\n2. 标签应简洁，1-3 个词\n3. 使用中文标签\n"
        "4. 只返回 JSON 数组，格式: [\"标签1\", \"标签2\"]\n5. 不要添加任何解释文字",
        max_tags);
  } else {
    text = fmt::format(
        "You are a bookmark tag recommendation expert. Recommend the most relevant tags based on the webpage "
        "title and URL.\n\n## Rules\n1. Recommend at most {} tags\n2. Tags should be concise, 1-3 words\n"
        "3. Use English tags\n4. Return only a JSON array, format: [\"tag1\", \"tag2\"]\n"
        "5. Do not add any explanatory text",
        max_tags);
  }
  if (only_existing_tags && !existing.empty()) {
    if (zh) {
      text += "\n6. 只能从以下已有标签中选择: " + quoted_list(existing) + "\n7. 如果没有合适的已有标签，返回空数组 []";
    } else {
      text += "\n6. Only select from existing tags: " + quoted_list(existing) +
              "\n7. If no suitable existing tags, return empty array []";
    }
  }
  return text;
}

std::string build_tag_suggestion_user_prompt(std::string_view title, std::string_view url,
                                             const std::optional<std::string>& description,
                                             std::string_view language) {
  const bool zh = language == "zh";
  std::string tail;
  if (description) tail = (zh ? "\n描述: " : "\nDescription: ") + *description;
  if (zh) return fmt::format("网页标题: {}\nURL: {}{}", title, url, tail);
  return fmt::format("Page Title: {}\nURL: {}{}", title, url, tail);
}

Result<std::vector<std::string>, std::string> parse_tag_suggestions(std::string_view reply, std::uint8_t max_tags,
                                                                    StringArrayParser parse_array) {
  std::size_t open = reply.find('[');
  std::size_t close = reply.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::string("AI 响应中未找到有效的 JSON 数组");
  }
  auto entries = parse_array(reply.substr(open, close - open + 1));
  if (!entries.ok()) return "解析标签失败: " + entries.error();
  std::vector<std::string> tags;
  for (auto& entry : *entries) {
    if (tags.size() >= max_tags) break;
    if (trim_unicode_space(entry).empty()) continue;
    tags.push_back(std::move(entry));
  }
  return tags;
}

std::string tag_language(std::string_view setting, const std::optional<std::string>& locale) {
  if (setting == "chinese") return "zh";
  if (setting == "english") return "en";
  if (!locale) return "zh";
  if (locale->size() < 2) return "en";
  return locale->compare(0, 2, "zh") == 0 ? "zh" : "en";
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, len] = decode_at(text, begin);
    if (!is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    auto [c, len] = decode_at(text, start);
    if (start + len != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string clean_generated_title(std::string_view reply) {
  std::string_view title = trim_unicode_space(reply);
  while (!title.empty() && title.front() == '"') title.remove_prefix(1);
  while (!title.empty() && title.back() == '"') title.remove_suffix(1);
  return std::string(trim_unicode_space(title));
}

}  // namespace tessaravine::app::api

/*
 * Finds the JSON in a model's free-form reply and reads it into a typed record. The parsers first
 * narrow the reply with extract_json_block(), then pass the block to the JSON reader and turn its
 * failure into a validation error. The block is a view into the reply, which must outlive it. The
 * other helpers reduce a URL to its host and measure or cut text by characters.
 */
#include "app/ai/organize_replies.h"

#include <fmt/format.h>

#include "shared/json/ai_organize_forms.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"

namespace tessaravine::app::ai {

namespace {

constexpr std::string_view kFence = "```";
constexpr std::string_view kJsonFence = "```json";
constexpr std::string_view kServiceTarget = "tessaravine_app_lib::ai::service";

// The text before the first fence of `rest`, trimmed; none without a fence.
std::optional<std::string_view> before_closing_fence(std::string_view rest) {
  std::size_t close = rest.find(kFence);
  if (close == std::string_view::npos) return std::nullopt;
  return trim_white_space(rest.substr(0, close));
}

template <class T>
Result<T> parse_phase(std::string_view content, std::string_view tag,
                      Result<T, std::string> (*read)(std::string_view)) {
  std::string_view block = extract_json_block(content);
  auto parsed = read(block);
  if (parsed.ok()) return std::move(parsed).value();
  logger(kServiceTarget)->error("{} 解析响应失败: {}. 原始内容: {}", tag, parsed.error(), block);
  return AppError::validation("解析 AI 响应失败: " + parsed.error());
}

}  // namespace

std::string_view extract_json_block(std::string_view content) {
  // A fence that is never closed falls through to the later steps: a reply cut off after "```json
  // {"a":1}" fails both fence searches and is found by its braces.
  if (std::size_t open = content.find(kJsonFence); open != std::string_view::npos) {
    if (auto body = before_closing_fence(content.substr(open + kJsonFence.size()))) return *body;
  }
  if (std::size_t open = content.find(kFence); open != std::string_view::npos) {
    std::string_view rest = content.substr(open + kFence.size());
    // The opening line may name a language; the block starts on the next line.
    if (std::size_t line_end = rest.find('\n'); line_end != std::string_view::npos) rest.remove_prefix(line_end + 1);
    if (auto body = before_closing_fence(rest)) return *body;
  }
  std::size_t first = content.find('{');
  std::size_t last = content.rfind('}');
  // The order test rejects text such as "} {", where the span would run backwards.
  if (first != std::string_view::npos && last != std::string_view::npos && last > first) {
    return content.substr(first, last - first + 1);
  }
  return trim_white_space(content);
}

Result<OrganizeResult> parse_organize_response(std::string_view content) {
  std::string_view block = extract_json_block(content);
  auto parsed = json::from_text_message<OrganizeResult>(block);
  if (parsed.ok()) return std::move(parsed).value();
  return AppError::validation(fmt::format("解析 AI 响应失败: {}. 原始内容: {}", parsed.error(), block));
}

Result<Phase1Result> parse_phase1_response(std::string_view content) {
  return parse_phase<Phase1Result>(content, "[AI 阶段1]", &json::from_text_message<Phase1Result>);
}

Result<Phase2Result> parse_phase2_response(std::string_view content) {
  return parse_phase<Phase2Result>(content, "[AI 阶段2]", &json::from_text_message<Phase2Result>);
}

std::string extract_domain(std::string_view url) {
  if (url.empty()) return "unknown";
  for (std::string_view prefix : {"https://", "http://", "//"}) {
    if (url.starts_with(prefix)) {
      url.remove_prefix(prefix.size());
      // At most one prefix is removed.
      break;
    }
  }
  // Each cut works on what the one before left: "a.b:8080/x?y" becomes "a.b:8080", stays so at
  // "?", then becomes "a.b". A missing mark leaves the text whole, since find() then returns npos.
  for (char stop : {'/', '?', ':'}) url = url.substr(0, url.find(stop));
  if (url.empty()) return "unknown";
  return std::string(url);
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  // The loop ends only because each decoded length is at least 1; the decoder must keep to that.
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += decode_utf8(text, pos).length;
  return count;
}

// Cuts between characters, never inside one: the first 2 of "héy" are 3 bytes. Shorter text comes
// back whole, and the result is a view into the argument.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) pos += decode_utf8(text, pos).length;
  return text.substr(0, pos);
}

}  // namespace tessaravine::app::ai

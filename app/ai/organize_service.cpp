#include "app/ai/organize_service.h"

#include <fmt/format.h>

#include "app/ai/chat.h"
#include "app/ai/organize_replies.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"

namespace tessaravine::app::ai {

namespace {

constexpr std::string_view kTarget = "tessaravine_app_lib::ai::service";

// None, or Some("prompt=.., completion=.., total=..").
std::string usage_text(const std::optional<Usage>& usage) {
  if (!usage) return debug_optional(std::optional<std::string>());
  return debug_optional(fmt::format("prompt={}, completion={}, total={}", usage->prompt_tokens,
                                    usage->completion_tokens, usage->total_tokens));
}

}  // namespace

Result<std::string> organize_chat_call(std::string_view tag, const AiConfig& config, std::string_view system_text,
                                       std::string_view user_text, float temperature, const net::HttpOptions& http) {
  auto log = logger(kTarget);
  ChatClient client = create_ai_client(config, http);
  log->info("{} 发送请求到 AI API...", tag);
  auto reply = request_chat_completion(client, config.model_name, system_text, user_text,
                                       ChatOptions{.max_tokens = std::nullopt, .temperature = temperature});
  if (!reply.ok()) {
    log->error("{} AI API 请求失败: {}", tag, reply.error());
    return AppError::validation("AI 请求失败: " + reply.error());
  }
  log->info("{} 收到响应，usage: {}", tag, usage_text(reply->usage));
  if (!reply->content) {
    log->error("{} AI 未返回有效内容", tag);
    return AppError::validation("AI 未返回有效内容");
  }
  log->info("{} 响应内容长度: {} 字符", tag, character_count(*reply->content));
  return std::move(*reply->content);
}

Result<OrganizeResult> analyze_bookmarks(const AiConfig& config, const std::vector<BookmarkDetail>& bookmarks,
                                         std::string_view locale, const net::HttpOptions& http) {
  auto log = logger(kTarget);
  log->info("[AI 整理] 开始分析 {} 个书签，使用模型: {}", bookmarks.size(), config.model_name);
  auto content = organize_chat_call("[AI 整理]", config, organize_system_prompt(locale),
                                    build_organize_user_prompt(bookmarks, locale), 0.3f, http);
  if (!content.ok()) return content.error();
  auto parsed = parse_organize_response(*content);
  if (!parsed.ok()) {
    log->error("[AI 整理] 解析响应失败: {}", parsed.error().display());
    log->error("[AI 整理] 原始响应内容前 500 字符: {}", first_characters(*content, 500));
    return parsed.error();
  }
  log->info("[AI 整理] 解析成功，建议结构: {} 个顶级文件夹，移动 {} 个书签", parsed->suggested_structure.size(),
            parsed->bookmark_moves.size());
  return parsed;
}

Result<Phase1Result> generate_folder_structure(const AiConfig& config, const std::vector<BookmarkBrief>& briefs,
                                               std::string_view locale, const net::HttpOptions& http) {
  logger(kTarget)->info("[AI 阶段1] 开始生成文件夹结构，{} 个书签，使用模型: {}", briefs.size(), config.model_name);
  auto content = organize_chat_call("[AI 阶段1]", config, phase1_system_prompt(locale),
                                    build_phase1_user_prompt(briefs, locale), 0.3f, http);
  if (!content.ok()) return content.error();
  return parse_phase1_response(*content);
}

Result<Phase2Result> assign_bookmarks_batch(const AiConfig& config, const Phase2Input& input,
                                            std::string_view locale, const net::HttpOptions& http) {
  logger(kTarget)->info("[AI 阶段2] 开始分配书签，批次 {}/{}，{} 个书签",
                        static_cast<std::int64_t>(input.batch_index) + 1, input.total_batches,
                        input.bookmarks.size());
  auto content = organize_chat_call("[AI 阶段2]", config, phase2_system_prompt(locale),
                                    build_phase2_user_prompt(input, locale), 0.2f, http);
  if (!content.ok()) return content.error();
  return parse_phase2_response(*content);
}

}  // namespace tessaravine::app::ai

/*
 * Runs each organisation step as one chat request and passes the reply through a chain of
 * callbacks. The three step functions log their start, build a system and a user prompt and hand
 * both to organize_chat_call, which starts the completion and reduces the reply to its text or a
 * validation error. The step's own callback then forwards an error unchanged or parses the text
 * into its record. No state is kept between calls: the callbacks own their tag and `done`, because
 * they can run after the function that started them has returned.
 */
#include "app/ai/organize_service.h"

#include <fmt/format.h>

#include "app/ai/organize_replies.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"

namespace tessaravine::app::ai {

namespace {

constexpr std::string_view kTarget = "tessaravine_app_lib::ai::service";

// None, or Some("prompt=.., completion=.., total=..").
std::string usage_text(const std::optional<Usage>& usage) {
  if (!usage) return debug_optional(std::optional<std::string>());
  // For example, 12 prompt and 30 completion tokens with a total of 42 are logged as
  // Some("prompt=12, completion=30, total=42"). The total is the reported one and is not added up
  // here.
  return debug_optional(fmt::format("prompt={}, completion={}, total={}", usage->prompt_tokens,
                                    usage->completion_tokens, usage->total_tokens));
}

}  // namespace

// Each path through the callback ends in exactly one call of `done`, so a new early exit must call
// it too.
std::shared_ptr<ChatCall> organize_chat_call(std::string_view tag, const AiConfig& config, std::string_view system_text,
                                             std::string_view user_text, float temperature,
                                             const net::HttpOptions& http, boost::asio::any_io_executor executor,
                                             Done<std::string> done) {
  ChatClient client = create_ai_client(config, http);
  logger(kTarget)->info("{} 发送请求到 AI API...", tag);
  // The tag is copied into a string because the view may point at memory that is gone when the
  // reply arrives. max_tokens stays unset, so no cap is requested here on an answer that can grow
  // with the number of bookmarks.
  return start_chat_completion(client, config.model_name, system_text, user_text,
                               ChatOptions{.max_tokens = std::nullopt, .temperature = temperature}, std::move(executor),
                               [tag = std::string(tag), done = std::move(done)](Result<ChatReply, std::string> reply) {
                                 auto log = logger(kTarget);
                                 if (!reply.ok()) {
                                   log->error("{} AI API 请求失败: {}", tag, reply.error());
                                   // The chat layer reports plain text, while Done carries an
                                   // AppError, so the text is wrapped here.
                                   return done(AppError::validation("AI 请求失败: " + reply.error()));
                                 }
                                 log->info("{} 收到响应，usage: {}", tag, usage_text(reply->usage));
                                 // Only absent content is an error. An empty string passes on and
                                 // is left to the step's parser to judge.
                                 if (!reply->content) {
                                   log->error("{} AI 未返回有效内容", tag);
                                   return done(AppError::validation("AI 未返回有效内容"));
                                 }
                                 log->info("{} 响应内容长度: {} 字符", tag, character_count(*reply->content));
                                 // The move comes last because the length logged above must be
                                 // read while the text is still in place.
                                 done(std::move(*reply->content));
                               });
}

std::shared_ptr<ChatCall> analyze_bookmarks(const AiConfig& config, const std::vector<BookmarkDetail>& bookmarks,
                                            std::string_view locale, const net::HttpOptions& http,
                                            boost::asio::any_io_executor executor, Done<OrganizeResult> done) {
  logger(kTarget)->info("[AI 整理] 开始分析 {} 个书签，使用模型: {}", bookmarks.size(), config.model_name);
  // Both prompts are temporaries passed as views. They live until organize_chat_call returns, so
  // code below it must not keep the views beyond that.
  return organize_chat_call("[AI 整理]", config, organize_system_prompt(locale),
                            build_organize_user_prompt(bookmarks, locale), 0.3f, http, std::move(executor),
                            [done = std::move(done)](Result<std::string> content) {
                              // Not logged again, since organize_chat_call has already logged the
                              // failure under the same tag.
                              if (!content.ok()) return done(content.error());
                              auto log = logger(kTarget);
                              auto parsed = parse_organize_response(*content);
                              if (!parsed.ok()) {
                                log->error("[AI 整理] 解析响应失败: {}", parsed.error().display());
                                // A parse error alone doesn't show what the model wrote, so the
                                // start of the text is logged with it. A reply of 2000 characters
                                // is cut to its first 500.
                                log->error("[AI 整理] 原始响应内容前 500 字符: {}", first_characters(*content, 500));
                                return done(parsed.error());
                              }
                              log->info("[AI 整理] 解析成功，建议结构: {} 个顶级文件夹，移动 {} 个书签",
                                        parsed->suggested_structure.size(), parsed->bookmark_moves.size());
                              done(std::move(parsed));
                            });
}

std::shared_ptr<ChatCall> generate_folder_structure(const AiConfig& config, const std::vector<BookmarkBrief>& briefs,
                                                    std::string_view locale, const net::HttpOptions& http,
                                                    boost::asio::any_io_executor executor, Done<Phase1Result> done) {
  logger(kTarget)->info("[AI 阶段1] 开始生成文件夹结构，{} 个书签，使用模型: {}", briefs.size(), config.model_name);
  // The parser's result goes to `done` whole, so a parse failure arrives there as an error without
  // a log line from this step.
  return organize_chat_call("[AI 阶段1]", config, phase1_system_prompt(locale),
                            build_phase1_user_prompt(briefs, locale), 0.3f, http, std::move(executor),
                            [done = std::move(done)](Result<std::string> content) {
                              if (!content.ok()) return done(content.error());
                              done(parse_phase1_response(*content));
                            });
}

std::shared_ptr<ChatCall> assign_bookmarks_batch(const AiConfig& config, const Phase2Input& input,
                                                 std::string_view locale, const net::HttpOptions& http,
                                                 boost::asio::any_io_executor executor, Done<Phase2Result> done) {
  // batch_index counts from zero and is shown from one: index 0 of 4 batches is logged as 1/4. The
  // cast to 64 bits comes before the addition, so a 32-bit index at its maximum would not wrap.
  logger(kTarget)->info("[AI 阶段2] 开始分配书签，批次 {}/{}，{} 个书签",
                        static_cast<std::int64_t>(input.batch_index) + 1, input.total_batches, input.bookmarks.size());
  // A lower temperature than the 0.3 of the other steps makes the answers vary less, which suits
  // choosing among given folder paths.
  return organize_chat_call("[AI 阶段2]", config, phase2_system_prompt(locale), build_phase2_user_prompt(input, locale),
                            0.2f, http, std::move(executor), [done = std::move(done)](Result<std::string> content) {
                              if (!content.ok()) return done(content.error());
                              done(parse_phase2_response(*content));
                            });
}

}  // namespace tessaravine::app::ai

#include "app/ai/chat.h"

#include <algorithm>
#include <random>
#include <thread>

namespace tessaravine::app::ai {

ChatClient create_ai_client(const AiConfig& config, const net::HttpOptions& http) {
  return ChatClient{config.api_url, config.api_key, http, RetryPolicy{}};
}

std::string chat_request_body(std::string_view model, std::string_view system_text, std::string_view user_text,
                              const ChatOptions& options) {
  return ::tessaravine::chat_request_body({.model = model,
                                           .system_text = system_text,
                                           .user_text = user_text,
                                           .max_tokens = options.max_tokens,
                                           .temperature = options.temperature,
                                           .order = ChatKeyOrder::messages_model_tokens_temperature});
}

Result<ChatReply, std::string> read_chat_reply(std::string_view body) {
  auto reply = ::tessaravine::read_chat_reply(body, ChatReplyCheck::full_record);
  if (!reply.ok()) return "failed to deserialize api response: " + reply.error().detail();
  return std::move(reply).value();
}

Result<ServiceError, std::string> read_service_error(std::string_view body) {
  auto error = read_chat_service_error(body);
  if (!error.ok()) return "failed to deserialize api response: " + error.error().detail();
  return std::move(error).value();
}

Result<ChatReply, std::string> request_chat_completion(const ChatClient& client, std::string_view model,
                                                       std::string_view system_text, std::string_view user_text,
                                                       const ChatOptions& options) {
  net::JsonPostRequest request;
  request.url = client.base_url + "/chat/completions";
  request.body = chat_request_body(model, system_text, user_text, options);
  request.bearer_key = client.api_key;
  request.headers.emplace_back("OpenAI-Beta", "assistants=v2");

  const auto started = std::chrono::steady_clock::now();
  double interval = static_cast<double>(client.retry.initial.count());
  std::mt19937 random(std::random_device{}());
  for (;;) {
    auto response = net::post_json(request, client.http);
    if (!response.ok()) return "http error: " + response.error().full_text();
    if (response->status >= 200 && response->status < 300) return read_chat_reply(response->body);
    auto error = read_service_error(response->body);
    if (!error.ok()) return error.error();
    if (response->status != 429 || error->type == "insufficient_quota") return error->description;

    // Rate limited: wait and try again, unless the time for tries is up.
    const double r = client.retry.randomization;
    std::uniform_real_distribution<double> spread(interval * (1 - r), interval * (1 + r));
    auto wait = std::chrono::milliseconds(static_cast<std::int64_t>(spread(random)));
    auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed + wait > client.retry.max_elapsed) return error->description;
    std::this_thread::sleep_for(wait);
    interval = std::min(interval * client.retry.multiplier, static_cast<double>(client.retry.max_interval.count()));
  }
}

Result<std::string> chat_content(const AiConfig& config, std::string_view system_text, std::string_view user_text,
                                 const ChatOptions& options, const net::HttpOptions& http) {
  auto reply = request_chat_completion(create_ai_client(config, http), config.model_name, system_text, user_text,
                                       options);
  if (!reply.ok()) return AppError::validation("AI 请求失败: " + reply.error());
  if (!reply->content) return AppError::validation("AI 未返回有效内容");
  return std::move(*reply->content);
}

}  // namespace tessaravine::app::ai

#include "app/ai/chat.h"

#include <algorithm>
#include <random>
#include <thread>

#include "shared/ai/chat_request.h"
#include "shared/json/record.h"

namespace tessaravine::app::ai {

namespace {

enum class Role { System, User, Assistant, Tool, Function };
enum class FinishReason { Stop, Length, ToolCalls, ContentFilter, FunctionCall };
enum class ServiceTier { Scale, Default };

struct ReplyMessage {
  Role role = Role::Assistant;
  std::optional<std::string> content;
};

struct ReplyChoice {
  std::uint32_t index = 0;
  ReplyMessage message;
  std::optional<FinishReason> finish_reason;
};

struct ReplyRecord {
  std::string id;
  std::vector<ReplyChoice> choices;
  std::uint32_t created = 0;
  std::string model;
  std::string object;
  std::optional<Usage> usage;
  std::optional<std::string> system_fingerprint;
  std::optional<ServiceTier> service_tier;
};

struct ErrorDetail {
  std::string message;
  std::optional<std::string> type;
  std::optional<std::string> param;
  std::optional<std::string> code;
};

struct ErrorRecord {
  ErrorDetail error;
};

}  // namespace
}  // namespace tessaravine::app::ai

namespace tessaravine::json {

using namespace ::tessaravine::app::ai;

template <>
struct Enum<Role> {
  static constexpr std::pair<std::string_view, Role> values[] = {
      {"system", Role::System}, {"user", Role::User},         {"assistant", Role::Assistant},
      {"tool", Role::Tool},     {"function", Role::Function},
  };
};
template <>
struct Enum<FinishReason> {
  static constexpr std::pair<std::string_view, FinishReason> values[] = {
      {"stop", FinishReason::Stop},
      {"length", FinishReason::Length},
      {"tool_calls", FinishReason::ToolCalls},
      {"content_filter", FinishReason::ContentFilter},
      {"function_call", FinishReason::FunctionCall},
  };
};
template <>
struct Enum<ServiceTier> {
  static constexpr std::pair<std::string_view, ServiceTier> values[] = {
      {"scale", ServiceTier::Scale},
      {"default", ServiceTier::Default},
  };
};
template <>
struct Record<Usage> {
  static constexpr std::string_view name = "CompletionUsage";
  static constexpr Field<Usage> fields[] = {
      field<&Usage::prompt_tokens>("prompt_tokens"),
      field<&Usage::completion_tokens>("completion_tokens"),
      field<&Usage::total_tokens>("total_tokens"),
  };
};
template <>
struct Record<ReplyMessage> {
  static constexpr std::string_view name = "ChatCompletionResponseMessage";
  static constexpr Field<ReplyMessage> fields[] = {
      field<&ReplyMessage::role>("role"),
      field<&ReplyMessage::content>("content"),
  };
};
template <>
struct Record<ReplyChoice> {
  static constexpr std::string_view name = "ChatChoice";
  static constexpr Field<ReplyChoice> fields[] = {
      field<&ReplyChoice::index>("index"),
      field<&ReplyChoice::message>("message"),
      field<&ReplyChoice::finish_reason>("finish_reason"),
  };
};
template <>
struct Record<ReplyRecord> {
  static constexpr std::string_view name = "CreateChatCompletionResponse";
  static constexpr Field<ReplyRecord> fields[] = {
      field<&ReplyRecord::id>("id"),
      field<&ReplyRecord::choices>("choices"),
      field<&ReplyRecord::created>("created"),
      field<&ReplyRecord::model>("model"),
      field<&ReplyRecord::object>("object"),
      field<&ReplyRecord::usage>("usage"),
      field<&ReplyRecord::system_fingerprint>("system_fingerprint"),
      field<&ReplyRecord::service_tier>("service_tier"),
  };
};
template <>
struct Record<ErrorDetail> {
  static constexpr std::string_view name = "ApiError";
  static constexpr Field<ErrorDetail> fields[] = {
      field<&ErrorDetail::message>("message"),
      field<&ErrorDetail::type>("type"),
      field<&ErrorDetail::param>("param"),
      field<&ErrorDetail::code>("code"),
  };
};
template <>
struct Record<ErrorRecord> {
  static constexpr std::string_view name = "WrappedError";
  static constexpr Field<ErrorRecord> fields[] = {
      field<&ErrorRecord::error>("error"),
  };
};

}  // namespace tessaravine::json

namespace tessaravine::app::ai {

ChatClient create_ai_client(const AiConfig& config, const net::HttpOptions& http) {
  return ChatClient{config.api_url, config.api_key, http, RetryPolicy{}};
}

std::string chat_request_body(std::string_view model, std::string_view system_text, std::string_view user_text,
                              const ChatOptions& options) {
  json::Writer w;
  w.begin_object();
  write_chat_messages(w, system_text, user_text);
  w.key("model");
  w.string(model);
  if (options.max_tokens) {
    w.key("max_tokens");
    w.unsigned_integer(*options.max_tokens);
  }
  if (options.temperature) {
    w.key("temperature");
    w.number(*options.temperature);
  }
  w.end_object();
  return std::move(w).take();
}

Result<ChatReply, std::string> read_chat_reply(std::string_view body) {
  auto record = json::from_text<ReplyRecord>(body);
  if (!record.ok()) return "failed to deserialize api response: " + record.error().detail();
  ChatReply reply;
  reply.model = std::move(record->model);
  reply.usage = record->usage;
  if (!record->choices.empty()) reply.content = std::move(record->choices.front().message.content);
  return reply;
}

Result<ServiceError, std::string> read_service_error(std::string_view body) {
  auto record = json::from_text<ErrorRecord>(body);
  if (!record.ok()) return "failed to deserialize api response: " + record.error().detail();
  const ErrorDetail& e = record->error;
  std::string text;
  auto append = [&](const std::string& part) {
    if (!text.empty()) text += ' ';
    text += part;
  };
  if (e.type) append(*e.type + ":");
  append(e.message);
  if (e.param) append("(param: " + *e.param + ")");
  if (e.code) append("(code: " + *e.code + ")");
  return ServiceError{std::move(text), e.type};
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

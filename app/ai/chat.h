#pragma once

// The desktop application's chat-completion client: one request to the service
// named by AiConfig, its reply read as the service's record, and its failures
// as text. Stateless: each call sends its own request, so calls may run on any
// thread at once.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/models/settings.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::app::ai {

// Waits between tries of a rate-limited request: starting at `initial`,
// each wait drawn between (1 - randomization) and (1 + randomization) times
// the current interval, which grows by `multiplier` up to `max_interval`; no
// further try once `max_elapsed` has passed since the first.
struct RetryPolicy {
  std::chrono::milliseconds initial{500};
  double randomization = 0.5;
  double multiplier = 1.5;
  std::chrono::milliseconds max_interval{60'000};
  std::chrono::milliseconds max_elapsed{900'000};
};

struct ChatClient {
  std::string base_url;  // apiUrl as stored
  std::string api_key;
  net::HttpOptions http;
  RetryPolicy retry;
};

ChatClient create_ai_client(const AiConfig& config, const net::HttpOptions& http = {});

struct ChatOptions {
  std::optional<std::uint32_t> max_tokens;
  std::optional<float> temperature;
};

struct Usage {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;
  std::uint32_t total_tokens = 0;
};

struct ChatReply {
  std::string model;
  std::optional<std::string> content;  // none: no choice, or no content in it
  std::optional<Usage> usage;
};

// The compact request body: "messages" (system, user), "model", then
// "max_tokens" and "temperature" when set.
std::string chat_request_body(std::string_view model, std::string_view system_text, std::string_view user_text,
                              const ChatOptions& options);

// Reads a 2xx body; the failure is "failed to deserialize api response: {}".
Result<ChatReply, std::string> read_chat_reply(std::string_view body);

// The description of a service's error body: "{type}: message (param: ..)
// (code: ..)" with the parts present; none when the body doesn't read.
struct ServiceError {
  std::string description;
  std::optional<std::string> type;
};
Result<ServiceError, std::string> read_service_error(std::string_view body);

// Sends one request and waits for its reply. The failure is the description
// the callers put into their messages: "http error: {}", the service error's
// description, or "failed to deserialize api response: {}".
Result<ChatReply, std::string> request_chat_completion(const ChatClient& client, std::string_view model,
                                                       std::string_view system_text, std::string_view user_text,
                                                       const ChatOptions& options);

// The frame of the local API's tag and title requests: one request, a
// failure as VALIDATION_ERROR "AI 请求失败: {}", a reply without content as
// VALIDATION_ERROR "AI 未返回有效内容"; the content otherwise.
Result<std::string> chat_content(const AiConfig& config, std::string_view system_text, std::string_view user_text,
                                 const ChatOptions& options, const net::HttpOptions& http = {});

}  // namespace tessaravine::app::ai

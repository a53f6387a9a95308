#include "native-host/ai/chat.h"

#include <utility>

#include "shared/ai/chat_request.h"
#include "shared/json/writer.h"
#include "shared/util/text.h"

namespace tessaravine::host::ai {

std::string chat_url(std::string_view api_url) {
  while (!api_url.empty() && api_url.back() == '/') api_url.remove_suffix(1);
  return std::string(api_url) + "/chat/completions";
}

std::string chat_request_body(std::string_view model, std::string_view system_message,
                              std::string_view user_message, float temperature, std::uint32_t max_tokens) {
  json::Writer w;
  w.begin_object();
  w.key("model");
  w.string(model);
  write_chat_messages(w, system_message, user_message);
  w.key("temperature");
  w.number(temperature);
  w.key("max_tokens");
  w.unsigned_integer(max_tokens);
  w.end_object();
  return std::move(w).take();
}

Result<std::string> chat_completion(const AiConfig& config, std::string_view system_message,
                                    std::string_view user_message, float temperature, std::uint32_t max_tokens,
                                    const net::HttpOptions& http) {
  net::JsonPostRequest request;
  request.url = chat_url(config.api_url);
  request.bearer_key = config.api_key;
  request.body = chat_request_body(config.model_name, system_message, user_message, temperature, max_tokens);

  auto response = net::post_json(request, http);
  if (!response.ok()) {
    const net::HttpError& error = response.error();
    // A head outside 2xx whose body then failed: the status with no text.
    if (error.status != 0 && (error.status < 200 || error.status > 299)) {
      return AppError::validation("AI API error: " + std::to_string(error.status) + " " +
                                  std::string(net::reason_phrase(error.status)) + " - ");
    }
    if (error.status != 0) return AppError::validation("Failed to parse AI response: " + error.description());
    return AppError::validation("AI request failed: " + error.description());
  }
  const auto& reply = *response;
  if (reply.status < 200 || reply.status > 299) {
    return AppError::validation("AI API error: " + std::to_string(reply.status) + " " +
                                std::string(net::reason_phrase(reply.status)) + " - " + utf8_lossy(reply.body));
  }
  auto content = read_chat_reply(reply.body);
  if (!content.ok()) {
    if (content.error().no_content) return AppError::validation("AI returned no content");
    return AppError::validation("Failed to parse AI response: error decoding response body for url (" + reply.url +
                                ")");
  }
  return std::move(*content);
}

std::string resolve_ai_language(std::string_view setting, const std::optional<std::string>& locale) {
  if (setting == "chinese") return "zh";
  if (setting == "english") return "en";
  if (locale && locale->size() >= 2 && locale->compare(0, 2, "zh") == 0) return "zh";
  return "en";
}

}  // namespace tessaravine::host::ai

/*
 * Sends one system and one user message to a chat-completion service and sorts the outcome into an
 * answer or an error text. The checks run from the outside in: transport failure, HTTP status,
 * readable JSON, then the presence of content. Each stage relies on the one before it, so their
 * order must stay.
 */
#include "native-host/ai/chat.h"

#include <utility>

#include "shared/ai/chat_completion.h"
#include "shared/util/text.h"

namespace tessaravine::host::ai {

// The view is a local copy, so trimming leaves the caller's text alone. A base ending in "/v1//"
// ends in "/v1/chat/completions", and an empty base gives just "/chat/completions".
std::string chat_url(std::string_view api_url) {
  while (!api_url.empty() && api_url.back() == '/') api_url.remove_suffix(1);
  return std::string(api_url) + "/chat/completions";
}

std::string chat_request_body(std::string_view model, std::string_view system_message, std::string_view user_message,
                              float temperature, std::uint32_t max_tokens) {
  // The leading "::" picks the shared function; without it the name would find this function
  // itself. The key order is passed explicitly because it shapes the body text.
  return ::tessaravine::chat_request_body({.model = model,
                                           .system_text = system_message,
                                           .user_text = user_message,
                                           .max_tokens = max_tokens,
                                           .temperature = temperature,
                                           .order = ChatKeyOrder::model_messages_temperature_tokens});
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
    // The status tells how far the exchange got. With 503 and a broken body the text is an API
    // error, with 200 and a broken body a parse failure, and with 0 a failed request.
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
  // Anything outside 200 to 299 is an error, redirects included, and the body is quoted in the
  // text.
  if (reply.status < 200 || reply.status > 299) {
    return AppError::validation("AI API error: " + std::to_string(reply.status) + " " +
                                std::string(net::reason_phrase(reply.status)) + " - " + utf8_lossy(reply.body));
  }
  // The reader's own error detail is dropped; the message names the reply's URL instead.
  auto read = read_chat_reply(reply.body, ChatReplyCheck::choices_content);
  if (!read.ok()) {
    return AppError::validation("Failed to parse AI response: error decoding response body for url (" + reply.url +
                                ")");
  }
  // Only missing content is refused here; content that is present but empty is returned as the
  // answer.
  if (!read->content) return AppError::validation("AI returned no content");
  return std::move(*read->content);
}

// The setting wins over the locale: "english" with "zh-CN" gives "en". Any other setting with
// "zh-TW" gives "zh", and with "ZH" or no locale "en".
std::string resolve_ai_language(std::string_view setting, const std::optional<std::string>& locale) {
  if (setting == "chinese") return "zh";
  if (setting == "english") return "en";
  if (locale && locale->size() >= 2 && locale->compare(0, 2, "zh") == 0) return "zh";
  return "en";
}

}  // namespace tessaravine::host::ai

#pragma once

// One chat-completion request of the host: a system and a user message out,
// the text of the first answer back.
// Stateless; safe from any thread (the AI runtime's workers call it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "native-host/records.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::host::ai {

// The endpoint: apiUrl without any trailing "/", then "/chat/completions".
std::string chat_url(std::string_view api_url);

// The compact request body: "model", "messages" (system, user),
// "temperature" (shortest text of the 32-bit value), "max_tokens".
std::string chat_request_body(std::string_view model, std::string_view system_message, std::string_view user_message,
                              float temperature, std::uint32_t max_tokens);

// Sends the request. Failures are VALIDATION_ERROR with "AI request failed: {}",
// "AI API error: {} - {}", "Failed to parse AI response: {}" or
// "AI returned no content".
Result<std::string> chat_completion(const AiConfig& config, std::string_view system_message,
                                    std::string_view user_message, float temperature, std::uint32_t max_tokens,
                                    const net::HttpOptions& http = {});

// "zh" or "en": "chinese"/"english" decide; anything else follows the
// browser locale (lower-case "zh" prefix gives "zh").
std::string resolve_ai_language(std::string_view setting, const std::optional<std::string>& locale);

}  // namespace tessaravine::host::ai

#pragma once

// The chat-completion exchange both programs have with the AI service: the
// request body and the reading of the reply and of an error body. The two
// programs lay out their requests differently and ask different things of
// the reply, so both are options here; failure texts are each caller's own.
// Stateless; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/json/error.h"
#include "shared/util/result.h"

namespace tessaravine {

// The order of the request's members. The "temperature" and "max_tokens"
// members are written only when set.
enum class ChatKeyOrder {
  messages_model_tokens_temperature,  // the desktop application's
  model_messages_temperature_tokens,  // the browser host's
};

struct ChatRequest {
  std::string_view model;
  std::string_view system_text;
  std::string_view user_text;
  std::optional<std::uint32_t> max_tokens;
  std::optional<float> temperature;  // written as the float's shortest text
  ChatKeyOrder order = ChatKeyOrder::messages_model_tokens_temperature;
};

// The compact body; "messages" is the system message, then the user's.
std::string chat_request_body(const ChatRequest& request);

// How much of the reply must be there.
enum class ChatReplyCheck {
  // The service's whole record: "id", "object", "created", "model" and
  // "choices" required, each choice with "index" and a "message" whose
  // "role" and "finish_reason" are known names; "content" may be null.
  full_record,
  // Only "choices", each with a "message" holding a string "content".
  choices_content,
};

struct ChatUsage {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;
  std::uint32_t total_tokens = 0;
};

struct ChatReply {
  std::string model;                   // "" under choices_content
  std::optional<std::string> content;  // the first choice's; none: no choice, or no content in it
  std::optional<ChatUsage> usage;
};

Result<ChatReply, json::ReadError> read_chat_reply(std::string_view body, ChatReplyCheck check);

// An error body {"error":{"message":..,"type":..,"param":..,"code":..}}:
// `description` is "{type}: message (param: ..) (code: ..)" with the parts
// present.
struct ChatServiceError {
  std::string description;
  std::optional<std::string> type;
};
Result<ChatServiceError, json::ReadError> read_chat_service_error(std::string_view body);

}  // namespace tessaravine

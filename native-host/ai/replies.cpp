#include "native-host/ai/replies.h"

#include "native-host/ai/chat.h"
#include "shared/json/record.h"

namespace tessaravine::host::ai {
namespace {

struct ResponseMessage {
  std::string content;
};
struct Choice {
  ResponseMessage message;
};
struct ChatResponse {
  std::vector<Choice> choices;
};

}  // namespace
}  // namespace tessaravine::host::ai

namespace tessaravine::json {

template <>
struct Record<host::ai::ResponseMessage> {
  static constexpr std::string_view name = "ResponseMessage";
  static constexpr Field<host::ai::ResponseMessage> fields[] = {
      field<&host::ai::ResponseMessage::content>("content"),
  };
};
template <>
struct Record<host::ai::Choice> {
  static constexpr std::string_view name = "Choice";
  static constexpr Field<host::ai::Choice> fields[] = {
      field<&host::ai::Choice::message>("message"),
  };
};
template <>
struct Record<host::ai::ChatResponse> {
  static constexpr std::string_view name = "ChatResponse";
  static constexpr Field<host::ai::ChatResponse> fields[] = {
      field<&host::ai::ChatResponse::choices>("choices"),
  };
};
template <>
struct Record<host::ai::AiFolderResponse> {
  static constexpr std::string_view name = "AiFolderResponse";
  static constexpr Field<host::ai::AiFolderResponse> fields[] = {
      field<&host::ai::AiFolderResponse::type>("type"),
      field<&host::ai::AiFolderResponse::path>("path"),
      field<&host::ai::AiFolderResponse::new_folder_name>("newFolderName"),
      field<&host::ai::AiFolderResponse::reason>("reason"),
  };
};

}  // namespace tessaravine::json

namespace tessaravine::host::ai {

Result<AiFolderResponse, std::string> read_folder_response(std::string_view text) {
  return json::from_text_message<AiFolderResponse>(text);
}

Result<std::string, ChatReplyError> read_chat_reply(std::string_view body) {
  auto reply = json::from_text<ChatResponse>(body);
  if (!reply.ok()) return ChatReplyError{false};
  if (reply->choices.empty()) return ChatReplyError{true};
  return std::move(reply->choices.front().message.content);
}

}  // namespace tessaravine::host::ai

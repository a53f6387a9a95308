/*
 * Writes the JSON body of a chat completion request and reads the service's answers, both replies
 * and errors. Private structs mirror the service's JSON, and the tables in tessaravine::json map
 * them to its keys. The read functions parse a body into one of these structs and then copy or
 * move the few values that callers need into the public types. A reply can be read in two ways,
 * against the service's whole record or against just the texts of the answers.
 */
#include "shared/ai/chat_completion.h"

#include <utility>
#include <vector>

#include "shared/json/record.h"
#include "shared/json/writer.h"

namespace tessaravine {
namespace {

// The words these values have on the wire stand in the Enum tables below; a new value needs an
// entry there as well.
enum class Role { System, User, Assistant, Tool, Function };
enum class FinishReason { Stop, Length, ToolCalls, ContentFilter, FunctionCall };
enum class ServiceTier { Scale, Default };

// The service's whole record.
struct FullMessage {
  Role role = Role::Assistant;
  // Optional, unlike the content of ContentMessage, so a reply without text can be represented
  // here.
  std::optional<std::string> content;
};
struct FullChoice {
  std::uint32_t index = 0;
  FullMessage message;
  std::optional<FinishReason> finish_reason;
};
// Of these fields read_chat_reply hands on the model, the usage and the first choice's content.
// The others are there so that the whole shape of the reply is read.
struct FullReply {
  std::string id;
  std::vector<FullChoice> choices;
  std::uint32_t created = 0;
  std::string model;
  std::string object;
  std::optional<ChatUsage> usage;
  std::optional<std::string> system_fingerprint;
  std::optional<ServiceTier> service_tier;
};

// Just the answers' texts.
struct ContentMessage {
  std::string content;
};
struct ContentChoice {
  ContentMessage message;
};
struct ContentReply {
  std::vector<ContentChoice> choices;
};

// Only the message is a plain string; read_chat_service_error adds the other parts to its text
// when they are set.
struct ErrorDetail {
  std::string message;
  std::optional<std::string> type;
  std::optional<std::string> param;
  std::optional<std::string> code;
};
// The service nests its error one level down, as in {"error":{"message":"..."}}.
struct ErrorRecord {
  ErrorDetail error;
};

}  // namespace
}  // namespace tessaravine

namespace tessaravine::json {

// These specialisations must stand before the from_text calls further down, which use them. The
// structs come before them, which is why the unnamed namespace is closed here and opened again
// later.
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
struct Record<ChatUsage> {
  static constexpr std::string_view name = "CompletionUsage";
  static constexpr Field<ChatUsage> fields[] = {
      field<&ChatUsage::prompt_tokens>("prompt_tokens"),
      field<&ChatUsage::completion_tokens>("completion_tokens"),
      field<&ChatUsage::total_tokens>("total_tokens"),
  };
};
template <>
struct Record<FullMessage> {
  static constexpr std::string_view name = "ChatCompletionResponseMessage";
  static constexpr Field<FullMessage> fields[] = {
      field<&FullMessage::role>("role"),
      field<&FullMessage::content>("content"),
  };
};
template <>
struct Record<FullChoice> {
  static constexpr std::string_view name = "ChatChoice";
  static constexpr Field<FullChoice> fields[] = {
      field<&FullChoice::index>("index"),
      field<&FullChoice::message>("message"),
      field<&FullChoice::finish_reason>("finish_reason"),
  };
};
template <>
struct Record<FullReply> {
  static constexpr std::string_view name = "CreateChatCompletionResponse";
  static constexpr Field<FullReply> fields[] = {
      field<&FullReply::id>("id"),
      field<&FullReply::choices>("choices"),
      field<&FullReply::created>("created"),
      field<&FullReply::model>("model"),
      field<&FullReply::object>("object"),
      field<&FullReply::usage>("usage"),
      field<&FullReply::system_fingerprint>("system_fingerprint"),
      field<&FullReply::service_tier>("service_tier"),
  };
};
// This shorter set of tables serves the choices_content check and names only the path choices,
// message, content.
template <>
struct Record<ContentMessage> {
  static constexpr std::string_view name = "ResponseMessage";
  static constexpr Field<ContentMessage> fields[] = {
      field<&ContentMessage::content>("content"),
  };
};
template <>
struct Record<ContentChoice> {
  static constexpr std::string_view name = "Choice";
  static constexpr Field<ContentChoice> fields[] = {
      field<&ContentChoice::message>("message"),
  };
};
template <>
struct Record<ContentReply> {
  static constexpr std::string_view name = "ChatResponse";
  static constexpr Field<ContentReply> fields[] = {
      field<&ContentReply::choices>("choices"),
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

namespace tessaravine {
namespace {

// Writes the system text first and the user text second. Both messages are written even when a
// text is empty, so the array has two entries each time.
void write_messages(json::Writer& w, std::string_view system_text, std::string_view user_text) {
  w.key("messages");
  w.begin_array();
  for (auto [role, text] : {std::pair{"system", system_text}, std::pair{"user", user_text}}) {
    w.begin_object();
    w.key("role");
    w.string(role);
    w.key("content");
    w.string(text);
    w.end_object();
  }
  w.end_array();
}

void write_max_tokens(json::Writer& w, const ChatRequest& r) {
  // Without a limit the key is left out altogether, not written as null. The test is for presence,
  // so a limit of 0 is written.
  if (!r.max_tokens) return;
  w.key("max_tokens");
  w.unsigned_integer(*r.max_tokens);
}

void write_temperature(json::Writer& w, const ChatRequest& r) {
  if (!r.temperature) return;
  w.key("temperature");
  w.number(*r.temperature);
}

}  // namespace

std::string chat_request_body(const ChatRequest& r) {
  json::Writer w;
  w.begin_object();
  // Both orders carry the same members; only their sequence in the text differs. An order without
  // a case here would give the body {}.
  switch (r.order) {
    case ChatKeyOrder::messages_model_tokens_temperature:
      write_messages(w, r.system_text, r.user_text);
      w.key("model");
      w.string(r.model);
      write_max_tokens(w, r);
      write_temperature(w, r);
      break;
    case ChatKeyOrder::model_messages_temperature_tokens:
      w.key("model");
      w.string(r.model);
      write_messages(w, r.system_text, r.user_text);
      write_temperature(w, r);
      write_max_tokens(w, r);
      break;
  }
  w.end_object();
  return std::move(w).take();
}

Result<ChatReply, json::ReadError> read_chat_reply(std::string_view body, ChatReplyCheck check) {
  ChatReply reply;
  // The shorter check fills only the content; model and usage keep their initial values, so
  // callers that need them must ask for the full check.
  if (check == ChatReplyCheck::choices_content) {
    auto record = json::from_text<ContentReply>(body);
    if (!record.ok()) return std::move(record).error();
    // Only the first choice counts. An empty choices array is no error: the reply comes back with
    // its content unset.
    if (!record->choices.empty()) reply.content = std::move(record->choices.front().message.content);
    return reply;
  }
  auto record = json::from_text<FullReply>(body);
  if (!record.ok()) return std::move(record).error();
  reply.model = std::move(record->model);
  reply.usage = record->usage;
  if (!record->choices.empty()) reply.content = std::move(record->choices.front().message.content);
  return reply;
}

// Joins the parts that are present into one line. Type "invalid_request", message "Bad value",
// param "model" and code "x1" give "invalid_request: Bad value (param: model) (code: x1)"; with
// the message alone the text is just "Bad value".
Result<ChatServiceError, json::ReadError> read_chat_service_error(std::string_view body) {
  auto record = json::from_text<ErrorRecord>(body);
  if (!record.ok()) return std::move(record).error();
  const ErrorDetail& e = record->error;
  std::string text;
  auto append = [&](const std::string& part) {
    // The space goes in only when something stands before it, so the text does not begin with one
    // when the type is absent.
    if (!text.empty()) text += ' ';
    text += part;
  };
  if (e.type) append(*e.type + ":");
  append(e.message);
  if (e.param) append("(param: " + *e.param + ")");
  if (e.code) append("(code: " + *e.code + ")");
  // The type is also returned by itself, so callers can test it without taking the text apart.
  return ChatServiceError{std::move(text), e.type};
}

}  // namespace tessaravine

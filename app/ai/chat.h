#pragma once

// The desktop application's chat-completion client: one request to the service
// named by AiConfig, its reply read as the service's record, and its failures
// as text.
//
// Threads: a request holds no thread while it waits. start_chat_completion()
// may be called from any thread; the reply, the rate-limit back-off and the
// completion run on a strand of the executor it is given (the runtime), and
// the wait itself on the HTTP client's own thread (shared/net). cancel() may
// be called from any thread. Any number of calls may be under way at once.

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/ai/chat_completion.h"
#include "shared/models/settings.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::app::ai {

// The limits of every chat request: 15 s to connect, up to 10 minutes for the
// whole request (slow and local models answer late), a 16 MiB reply.
net::HttpOptions chat_http_options();

// Waits between tries of a rate-limited request: starting at `initial`,
// each wait drawn between (1 - randomization) and (1 + randomization) times
// the current interval, which grows by `multiplier` up to `max_interval`; no
// further try once `max_elapsed` has passed since the first.
struct RetryPolicy {
  std::chrono::milliseconds initial{500};
  double randomization = 0.5;
  double multiplier = 1.5;
  std::chrono::milliseconds max_interval{60'000};
  std::chrono::milliseconds max_elapsed{120'000};
};

struct ChatClient {
  std::string base_url;  // apiUrl as stored
  std::string api_key;
  net::HttpOptions http;
  RetryPolicy retry;
};

ChatClient create_ai_client(const AiConfig& config, const net::HttpOptions& http = chat_http_options());

struct ChatOptions {
  std::optional<std::uint32_t> max_tokens;
  std::optional<float> temperature;
};

using Usage = ChatUsage;
using ChatReply = ::tessaravine::ChatReply;

// The compact request body: "messages" (system, user), "model", then
// "max_tokens" and "temperature" when set.
std::string chat_request_body(std::string_view model, std::string_view system_text, std::string_view user_text,
                              const ChatOptions& options);

// Reads a 2xx body as the service's whole record; the failure is
// "failed to deserialize api response: {}".
Result<ChatReply, std::string> read_chat_reply(std::string_view body);

// The description of a service's error body; the failure as above.
using ServiceError = ChatServiceError;
Result<ServiceError, std::string> read_service_error(std::string_view body);

// A chat request under way.
class ChatCall {
 public:
  // Any thread: ends the wait at once (the request is dropped, a pending
  // back-off ends); the completion then gets the transport failure
  // "http error: ...: request cancelled". Nothing once it has completed.
  void cancel();
  // Any thread: whether the completion has run (or is running).
  bool finished() const;

  struct State;
  explicit ChatCall(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// The reply, or the description the callers put into their messages:
// "http error: {}", the service error's description, or
// "failed to deserialize api response: {}".
using ChatDone = std::function<void(Result<ChatReply, std::string>)>;

// Sends one request; a 429 whose type is not "insufficient_quota" is tried
// again under the client's back-off. `done` runs once, on `executor`.
std::shared_ptr<ChatCall> start_chat_completion(const ChatClient& client, std::string_view model,
                                                std::string_view system_text, std::string_view user_text,
                                                const ChatOptions& options, boost::asio::any_io_executor executor,
                                                ChatDone done);

// The frame of the local API's tag and title requests: one request, a
// failure as VALIDATION_ERROR "AI 请求失败: {}", a reply without content as
// VALIDATION_ERROR "AI 未返回有效内容"; the content otherwise. `done` runs
// once, on `executor`.
using ContentDone = std::function<void(Result<std::string>)>;
std::shared_ptr<ChatCall> start_chat_content(const AiConfig& config, std::string_view system_text,
                                             std::string_view user_text, const ChatOptions& options,
                                             const net::HttpOptions& http, boost::asio::any_io_executor executor,
                                             ContentDone done);

}  // namespace tessaravine::app::ai

/*
 * Runs a chat request as a chain of asynchronous tries. start_chat_completion() builds the
 * request, puts it into a shared State and calls send(); the reply is posted to the strand, where
 * on_response() either ends the call through finish() or arms the timer that leads back to send().
 * The handlers hold the State, so a call goes on even when its ChatCall is dropped.
 * start_chat_content() wraps the same path and turns the outcome into the callers' messages.
 */
#include "app/ai/chat.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <mutex>
#include <random>

namespace tessaravine::app::ai {

namespace asio = boost::asio;

net::HttpOptions chat_http_options() {
  net::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(15);
  options.total_timeout = std::chrono::minutes(10);
  options.max_reply_bytes = 16u * 1024u * 1024u;
  return options;
}

ChatClient create_ai_client(const AiConfig& config, const net::HttpOptions& http) {
  return ChatClient{config.api_url, config.api_key, http, RetryPolicy{}};
}

std::string chat_request_body(std::string_view model, std::string_view system_text, std::string_view user_text,
                              const ChatOptions& options) {
  // The full qualification is needed: the plain name would find the function of this namespace
  // instead of the shared one.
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

// One request and its tries. Everything but `cancelled` and `pending`
// (under `mutex`) belongs to the strand.
struct ChatCall::State : std::enable_shared_from_this<ChatCall::State> {
  // The interval is read through this->client because the parameter of the same name has been
  // moved from by then. That relies on client being declared before interval, just as the timer
  // relies on strand coming first.
  State(const asio::any_io_executor& executor, ChatClient client, net::JsonPostRequest request, ChatDone done)
      : strand(asio::make_strand(executor)),
        timer(strand),
        client(std::move(client)),
        request(std::move(request)),
        done(std::move(done)),
        interval(static_cast<double>(this->client.retry.initial.count())),
        random(std::random_device{}()) {}

  asio::strand<asio::any_io_executor> strand;
  asio::steady_timer timer;
  ChatClient client;
  net::JsonPostRequest request;
  ChatDone done;
  // Set once, before the first send, and not reset by later tries: max_elapsed covers the whole
  // chain.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // In milliseconds, as a double so that growth keeps its fractions: 500, 750, 1125, 1687.5.
  double interval;
  std::mt19937 random;
  // Atomic because ChatCall::finished() reads it from other threads without the mutex.
  std::atomic<bool> finished{false};

  std::mutex mutex;
  bool cancelled = false;
  std::shared_ptr<net::PendingRequest> pending;

  std::string cancelled_text() const {
    net::HttpError error;
    error.kind = net::HttpError::Kind::Send;
    error.url = request.url;
    error.detail = "request cancelled";
    return "http error: " + error.full_text();
  }

  void finish(Result<ChatReply, std::string> outcome) {
    // The exchange lets the first outcome win and drops later ones. The flag is set before the
    // callback runs, so finished() is already true inside it.
    if (finished.exchange(true)) return;
    ChatDone callback = std::move(done);
    callback(std::move(outcome));
  }

  // Sends the request (again); the reply comes back on the strand.
  void send() {
    // The lock spans both the check and the assignment of pending. Otherwise a cancel() between
    // the two would find no request to stop, and the new one would run on.
    std::lock_guard lock(mutex);
    if (cancelled) {
      // Posting leaves the completion to a later turn of the strand, after send() has returned and
      // released the mutex.
      asio::post(strand, [self = shared_from_this()] { self->finish(self->cancelled_text()); });
      return;
    }
    pending = net::start_post_json(request, client.http, [self = shared_from_this()](auto response) {
      // Posted, not called: on_response() may take the mutex, which send() still holds should the
      // client call back at once.
      asio::post(self->strand,
                 [self, response = std::move(response)]() mutable { self->on_response(std::move(response)); });
    });
  }

  void on_response(Result<net::HttpResponse, net::HttpError> response) {
    if (!response.ok()) return finish("http error: " + response.error().full_text());
    if (response->status >= 200 && response->status < 300) return finish(read_chat_reply(response->body));
    auto error = read_service_error(response->body);
    // An unreadable error body ends the call whatever its status, so even a 429 is not tried again
    // then.
    if (!error.ok()) return finish(error.error());
    if (response->status != 429 || error->type == "insufficient_quota") return finish(error->description);

    // Rate limited: wait and try again, unless the time for tries is up.
    const double r = client.retry.randomization;
    // With the default policy the first wait falls between 250 and 750 ms, the second between 375
    // and 1125 ms.
    std::uniform_real_distribution<double> spread(interval * (1 - r), interval * (1 + r));
    auto wait = std::chrono::milliseconds(static_cast<std::int64_t>(spread(random)));
    auto elapsed = std::chrono::steady_clock::now() - started;
    // Looks at when the wait would end, not at the present: 119 s elapsed plus a 2 s wait exceeds
    // 120 s, so the service's description is returned at once.
    if (elapsed + wait > client.retry.max_elapsed) return finish(error->description);
    {
      // A cancel that came while this reply was on its way.
      std::lock_guard lock(mutex);
      // The timer cancel posted by cancel() may already have run with no wait armed. Without this
      // check the call would sit out the whole back-off before send() noticed.
      if (cancelled) return finish(cancelled_text());
    }
    // Grows only after this wait was drawn. The cap applies to the interval, not to the wait: at
    // 60,000 ms the random spread still reaches 90,000 ms.
    interval = std::min(interval * client.retry.multiplier, static_cast<double>(client.retry.max_interval.count()));
    timer.expires_after(wait);
    timer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return self->finish(self->cancelled_text());
      self->send();
    });
  }
};

void ChatCall::cancel() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    if (state_->pending) state_->pending->cancel();
  }
  // The timer belongs to the strand, so it is cancelled there. If it has already expired, this
  // does nothing and send() sees the flag instead.
  asio::post(state_->strand, [state = state_] { state->timer.cancel(); });
}

bool ChatCall::finished() const { return state_->finished; }

std::shared_ptr<ChatCall> start_chat_completion(const ChatClient& client, std::string_view model,
                                                std::string_view system_text, std::string_view user_text,
                                                const ChatOptions& options, asio::any_io_executor executor,
                                                ChatDone done) {
  net::JsonPostRequest request;
  request.url = client.base_url + "/chat/completions";
  request.body = chat_request_body(model, system_text, user_text, options);
  request.bearer_key = client.api_key;
  request.headers.emplace_back("OpenAI-Beta", "assistants=v2");
  auto state = std::make_shared<ChatCall::State>(std::move(executor), client, std::move(request), std::move(done));
  // send() uses shared_from_this(), so it can run only once the shared pointer exists, not from
  // the constructor. The completion may run on another thread before this function returns its
  // ChatCall.
  state->send();
  return std::make_shared<ChatCall>(state);
}

std::shared_ptr<ChatCall> start_chat_content(const AiConfig& config, std::string_view system_text,
                                             std::string_view user_text, const ChatOptions& options,
                                             const net::HttpOptions& http, asio::any_io_executor executor,
                                             ContentDone done) {
  return start_chat_completion(create_ai_client(config, http), config.model_name, system_text, user_text, options,
                               std::move(executor), [done = std::move(done)](Result<ChatReply, std::string> reply) {
                                 if (!reply.ok()) return done(AppError::validation("AI 请求失败: " + reply.error()));
                                 // Only absence is tested; content that is present but empty is
                                 // passed on as a success.
                                 if (!reply->content) return done(AppError::validation("AI 未返回有效内容"));
                                 done(std::move(*reply->content));
                               });
}

}  // namespace tessaravine::app::ai

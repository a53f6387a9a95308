// The local HTTP server on Boost.Beast: one listener on 127.0.0.1, one
// session per connection with keep-alive, and every request handed to the
// dispatch of app/api/dispatch.h. Each session runs on a strand of the
// runtime; a route that waits on the chat-completion service holds no thread
// while it waits, and its reply comes back to the session's strand.

#include "app/api/server.h"

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "app/api/dispatch.h"
#include "app/api/extract.h"
#include "app/platform/peer_user.h"
#include "app/core/port_conflict.h"
#include "shared/util/allocator.h"
#include "shared/util/logging.h"

namespace tessaravine::app::api {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

auto log() { return logger("tessaravine_app_lib::api::server"); }

constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr auto kDrainTimeout = std::chrono::seconds(5);
constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kDrainLimit = 64 * 1024 * 1024;

// The value of the first X-API-Token line of a raw header, with the blanks
// after the colon removed and everything else kept.
bool find_raw_token(std::string_view raw, std::string& value) {
  std::size_t pos = raw.find("\r\n");
  while (pos != std::string_view::npos && pos + 2 < raw.size()) {
    std::size_t start = pos + 2;
    std::size_t end = raw.find("\r\n", start);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = raw.substr(start, end - start);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && iequals(line.substr(0, colon), "x-api-token")) {
      std::string_view rest = line.substr(colon + 1);
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      value = std::string(rest);
      return true;
    }
    pos = end;
  }
  return false;
}

// The status, headers and connection header of a reply's message.
template <class Message>
void fill(Message& message, const HttpResponse& response, bool keep_alive) {
  message.result(response.status);
  for (const auto& [name, value] : response.headers) message.insert(name, value);
  message.keep_alive(keep_alive);
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<const ServerConfig> config, asio::any_io_executor io_executor)
      : stream_(std::move(socket)), config_(std::move(config)), io_executor_(std::move(io_executor)) {}

  void start() { read_header(); }

 private:
  void read_header() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The body limit is applied once the whole header is known, so that the
    // content type is checked before the size.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    request_ = HttpRequest{};
    drain_ = false;
    stream_.expires_after(kIdleTimeout);
    collect_header();
  }

  // The header is gathered here before the parser sees it, because the
  // parser trims the blanks around field values and the token check must
  // see the value exactly as sent.
  void collect_header() {
    std::string_view data(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    std::size_t end = data.find("\r\n\r\n");
    if (end != std::string_view::npos) return on_header(beast::error_code(), end + 4);
    if (buffer_.size() > kHeaderLimit) return on_header(http::error::header_limit, 0);
    stream_.async_read_some(buffer_.prepare(8192), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) {
        if (self->buffer_.size() == 0 && ec == asio::error::eof) ec = http::error::end_of_stream;
        return self->on_header(ec, 0);
      }
      self->buffer_.commit(n);
      self->collect_header();
    });
  }

  void on_header(beast::error_code ec, std::size_t header_size) {
    std::string raw_token;
    bool has_raw_token = false;
    if (!ec) {
      std::string_view raw(static_cast<const char*>(buffer_.data().data()), header_size);
      has_raw_token = find_raw_token(raw, raw_token);
      std::size_t used = parser_->put(asio::buffer(buffer_.data().data(), header_size), ec);
      buffer_.consume(used);
      if (!ec && !parser_->is_header_done()) ec = http::error::partial_message;
    }
    if (ec) {
      if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof ||
          ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
        return close();
      }
      // A header that can't be parsed gets a plain refusal, and the
      // connection ends.
      request_.method = "GET";
      drain_ = true;
      return write(text_response(400, "Bad Request"), false);
    }
    // From here until its reply is written the request is work in progress.
    in_progress_.emplace();
    const auto& header = parser_->get();
    request_.method = std::string(header.method_string());
    request_.target = std::string(header.target());
    for (const auto& field : header) {
      request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    if (has_raw_token) {
      for (auto& [name, value] : request_.headers) {
        if (iequals(name, "x-api-token")) {
          value = std::move(raw_token);
          break;
        }
      }
    }
    if (parser_->is_done()) return dispatch();
    auto length = parser_->content_length();
    if (length && *length > kBodyLimit) {
      request_.body_state = BodyState::TooLarge;
      drain_ = true;
      return dispatch();
    }
    parser_->body_limit(kBodyLimit);
    if (auto expect = request_.header("expect"); expect && iequals(*expect, "100-continue")) {
      auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, header.version());
      return http::async_write(stream_, *interim,
                               [self = shared_from_this(), interim](beast::error_code wec, std::size_t) {
                                 if (wec) return self->close();
                                 self->read_body();
                               });
    }
    read_body();
  }

  void read_body() {
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::on_body, shared_from_this()));
  }

  void on_body(beast::error_code ec, std::size_t) {
    if (ec == http::error::body_limit) {
      request_.body_state = BodyState::TooLarge;
      drain_ = true;
    } else if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof ||
               ec == beast::error::timeout || ec == asio::error::connection_reset) {
      return close();
    } else if (ec) {
      request_.body_state = BodyState::Failed;
      request_.body_error = ec.message();
      drain_ = true;
    } else {
      request_.body = std::move(parser_->get().body());
    }
    dispatch();
  }

  // Nothing else runs on this session until the reply is written: a route
  // that waits on the chat-completion service answers later, from another
  // thread, and its reply is handed back to the session's strand.
  void dispatch() {
    bool keep_alive = !drain_ && parser_->get().keep_alive();
    auto once = std::make_shared<std::atomic<bool>>(false);
    Respond respond = [self = shared_from_this(), keep_alive, once](HttpResponse response) {
      if (once->exchange(true)) return;
      asio::dispatch(self->stream_.get_executor(), [self, keep_alive, response = std::move(response)]() mutable {
        self->write(std::move(response), keep_alive);
      });
    };
    try {
      return handle_request(*config_, request_, io_executor_, respond);
    } catch (const std::exception& error) {
      log()->error("HTTP request {} {} failed: {}", request_.method, request_.path(), error.what());
    } catch (...) {
      log()->error("HTTP request {} {} failed", request_.method, request_.path());
    }
    respond(text_response(500, "Internal Server Error"));
  }

  void write(HttpResponse response, bool keep_alive) {
    unsigned version = parser_ ? parser_->get().version() : 11;
    bool no_body = response.status == 204 || response.status == 304 || response.status < 200;
    if (request_.method == "HEAD") {
      auto message = std::make_shared<http::response<http::empty_body>>();
      message->version(version);
      fill(*message, response, keep_alive);
      if (!no_body) message->content_length(response.body.size());
      return send(message, keep_alive);
    }
    auto message = std::make_shared<http::response<http::string_body>>();
    message->version(version);
    fill(*message, response, keep_alive);
    message->body() = std::move(response.body);
    message->prepare_payload();
    send(message, keep_alive);
  }

  template <class Message>
  void send(std::shared_ptr<Message> message, bool keep_alive) {
    stream_.expires_after(kIdleTimeout);
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message, keep_alive](beast::error_code ec, std::size_t) {
                        self->in_progress_.reset();
                        if (ec) return self->close();
                        if (keep_alive) return self->read_header();
                        self->finish();
                      });
  }

  // Ends the connection after the reply. When part of the request is still
  // unread, it is read and dropped for a while first, so the peer sees the
  // reply instead of a reset.
  void finish() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (!drain_) return close();
    stream_.expires_after(kDrainTimeout);
    drain_some();
  }

  void drain_some() {
    stream_.async_read_some(asio::buffer(drain_buffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > kDrainLimit) return self->close();
                              self->drain_some();
                            });
  }

  void close() {
    in_progress_.reset();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::shared_ptr<const ServerConfig> config_;
  asio::any_io_executor io_executor_;  // the runtime, for routes that answer later
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<WorkInProgress> in_progress_;
  HttpRequest request_;
  bool drain_ = false;
  std::size_t drained_ = 0;
  std::array<char, 16 * 1024> drain_buffer_{};
};

// The whole reply another user's connection gets, whatever it sends.
const std::string& refusal_text() {
  static const std::string text = [] {
    HttpResponse refusal = text_response(403, "Forbidden");
    http::response<http::string_body> message;
    message.version(11);
    fill(message, refusal, false);
    message.body() = std::move(refusal.body);
    message.prepare_payload();
    std::ostringstream out;
    out << message;
    return out.str();
  }();
  return text;
}

// Answers without reading the request and closes at once: the reply fits in
// the new connection's send buffer, so nothing waits on the peer.
void refuse(tcp::socket& socket) {
  beast::error_code ignored;
  socket.non_blocking(true, ignored);
  socket.send(asio::buffer(refusal_text()), 0, ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

class Listener : public HttpServer, public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& io, std::shared_ptr<const ServerConfig> config)
      : io_(io), acceptor_(io), retry_(io), config_(std::move(config)) {}

  bool bind(std::uint16_t port, std::string& error_text) {
    beast::error_code ec;
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    // SO_REUSEADDR only lets the port be taken again while old connections
    // linger; another listener on it still makes the bind fail.
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error_text = ec.message();
      return false;
    }
    port_ = acceptor_.local_endpoint().port();
    return true;
  }

  void start() { accept(); }

  std::uint16_t port() const override { return port_; }

  void stop() override {
    asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
      self->stopped_ = true;
      beast::error_code ignored;
      self->retry_.cancel();
      self->acceptor_.close(ignored);
    });
  }

 private:
  void accept() {
    acceptor_.async_accept(asio::make_strand(io_),
                           [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                             self->on_accept(ec, std::move(socket));
                           });
  }

  void on_accept(beast::error_code ec, tcp::socket socket) {
    if (stopped_ || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Running out of descriptors or memory passes; wait a moment and go
      // on. Anything else ends the server.
      if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
          ec == asio::error::connection_aborted || ec.value() == ENFILE) {
        retry_.expires_after(std::chrono::seconds(1));
        retry_.async_wait([self = shared_from_this()](beast::error_code wait_ec) {
          if (!wait_ec && !self->stopped_) self->accept();
        });
        return;
      }
      log()->error("HTTP server error: {}", ec.message());
      return;
    }
    // The next connection is accepted meanwhile, on another thread of the
    // runtime, so a burst of connections is looked at in parallel.
    accept();
    // Another account on the machine must not read the token or the
    // collection, nor hold anything of the server's while it waits.
    if (!platform::peer_is_same_user(socket.native_handle())) return refuse(socket);
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<Session>(std::move(socket), config_, io_.get_executor())->start();
  }

  asio::io_context& io_;
  tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  std::shared_ptr<const ServerConfig> config_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopped_{false};
};

}  // namespace

std::shared_ptr<HttpServer> listen_http_server(asio::io_context& io, ApiState state, std::uint16_t port) {
  auto config = std::make_shared<ServerConfig>();
  config->state = std::move(state);
  config->files = embedded_files();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  log()->info("HTTP server starting on http://{}", address);
  auto listener = std::make_shared<Listener>(io, config);
  std::string error_text;
  if (!listener->bind(port, error_text)) {
    log()->error("Failed to bind HTTP server to {}: {}", address, error_text);
    notify_port_conflict(port);
    return nullptr;
  }
  // The Host check and the allowed origins name the port actually bound.
  config->port = listener->port();
  listener->start();
  return listener;
}

void start_http_server(asio::io_context& io, ApiState state, std::uint16_t port) {
  // The listener keeps itself alive through its pending accept.
  (void)listen_http_server(io, std::move(state), port);
}

}  // namespace tessaravine::app::api

/*
 * Accepts loopback connections and turns the first bytes of each into an event for the
 * application. The listener binds with retries, then keeps one accept pending at a time. Each
 * accepted socket goes to a connection object that reads once, closes, hands the bytes to the
 * notice parser and reports back, which frees its place. Listener state is changed on one strand,
 * while each connection has a strand of its own. Pending handlers hold shared pointers, and these
 * keep both kinds of object alive.
 */
#include "app/shell/notice_listener.h"

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <cerrno>
#include <cstdio>

#include "app/platform/peer_user.h"
#include "app/core/app_handle.h"
#include "app/core/env_config.h"
#include "app/core/port_conflict.h"
#include "app/shell/console_line.h"
#include "shared/util/text.h"

namespace tessaravine::app {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// An object longer than this is cut at 1024 bytes, no longer parses and is dropped, because there
// is no second read.
constexpr std::size_t kNoticeBufferSize = 1024;

// Out of descriptors or memory: trying again at once would only fail again.
bool is_exhaustion(const boost::system::error_code& ec) {
  // ENFILE, the system-wide descriptor limit, is compared by number because Asio has no name for
  // it.
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec.value() == ENFILE;
}

class Listener;

// One connection: a single read, bounded in time, then closed.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<Listener> listener);
  void start(std::chrono::milliseconds timeout);

 private:
  void finish();

  tcp::socket socket_;
  asio::steady_timer timer_;
  std::shared_ptr<Listener> listener_;
  std::array<char, kNoticeBufferSize> buffer_{};
};

// Everything after construction that touches the acceptor, the timer or the two plain bool flags
// runs on strand_, so these need no lock. The port and the counters are atomic because other
// threads read them through the getters. New code that changes the flags must be posted to the
// strand as well.
class Listener : public NoticeListener, public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& io, std::uint16_t port, NoticeEmitter emit, std::function<void()> on_conflict,
           ListenerOptions options)
      : io_(io),
        strand_(asio::make_strand(io)),
        acceptor_(strand_),
        timer_(strand_),
        wanted_port_(port),
        emit_(std::move(emit)),
        on_conflict_(std::move(on_conflict)),
        options_(std::move(options)) {}

  void start() {
    asio::dispatch(strand_, [self = shared_from_this()] { self->bind(1); });
  }

  std::uint16_t port() const override { return port_; }
  std::size_t open_connections() const override { return open_; }
  std::size_t failed_accepts() const override { return failed_; }
  void stop() override {
    // Cancelling the timer and closing the acceptor end pending waits and accepts with an error. A
    // handler that was already queued with success can still run, which is why bind(), on_accept()
    // and the pause handler test stopped_ themselves. Open connections aren't cut off; they end
    // with their own read or timeout.
    asio::post(strand_, [self = shared_from_this()] {
      self->stopped_ = true;
      boost::system::error_code ignored;
      self->timer_.cancel();
      self->acceptor_.close(ignored);
    });
  }

  const NoticeEmitter& emitter() const { return emit_; }

  // Called by a connection as it ends: accepting goes on if it waited.
  void connection_closed() {
    asio::post(strand_, [self = shared_from_this()] {
      --self->open_;
      // Accepting restarts only if it had paused. Otherwise an accept or a pause is already
      // pending, and a second chain of accepts would start beside it.
      if (self->waiting_for_room_ && !self->stopped_) {
        self->waiting_for_room_ = false;
        self->accept();
      }
    });
  }

 private:
  // No SO_REUSEPORT, so a port another program listens on is reported as taken.
  void bind(int attempt) {
    if (stopped_) return;
    boost::system::error_code ec;
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), wanted_port_);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(128, ec);
    if (ec) {
      boost::system::error_code ignored;
      // The next attempt calls open() again, which fails on an acceptor that is still open.
      acceptor_.close(ignored);
      // Attempts count from 1. With the defaults, tries 1 to 4 each schedule another one 500 ms
      // later and try 5 gives up, about two seconds after the first.
      if (attempt >= options_.attempts) {
        print_line(stderr, "Failed to bind socket server after retries: " + ec.message());
        if (on_conflict_) on_conflict_();
        return;
      }
      print_line(stderr, "Socket bind attempt " + std::to_string(attempt) + "/" + std::to_string(options_.attempts) +
                             " failed: " + ec.message() + ", retrying...");
      timer_.expires_after(options_.retry_delay);
      timer_.async_wait([self = shared_from_this(), attempt](boost::system::error_code wait_ec) {
        if (!wait_ec) self->bind(attempt + 1);
      });
      return;
    }
    // Asked of the socket rather than copied from wanted_port_, since port 0 lets the system
    // choose.
    port_ = acceptor_.local_endpoint().port();
    print_line(stdout, "Socket server listening on port " + std::to_string(port_));
    accept();
  }

  void accept() {
    // With a limit of 64, the 64th connection makes open_ 64 and no further accept is started.
    // Newcomers wait in the system's backlog until connection_closed() brings the count to 63.
    if (open_ >= options_.max_connections) {
      waiting_for_room_ = true;
      return;
    }
    // The new socket gets its own strand, so connections can run in parallel. The handler itself
    // runs on the acceptor's strand, as on_accept() requires.
    acceptor_.async_accept(asio::make_strand(io_),
                           [self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
                             self->on_accept(ec, std::move(socket));
                           });
  }

  void on_accept(boost::system::error_code ec, tcp::socket socket) {
    if (stopped_ || ec == asio::error::operation_aborted) return;
    if (ec) {
      ++failed_;
      print_line(stderr, "Socket connection error: " + ec.message());
      // Other errors concern a single connection, so accepting goes on at once. This isn't
      // recursion: accept() only starts the operation and returns.
      if (!is_exhaustion(ec)) return accept();
      // Rest instead of spinning on a failure that only time can end.
      timer_.expires_after(options_.exhausted_pause);
      timer_.async_wait([self = shared_from_this()](boost::system::error_code wait_ec) {
        if (!wait_ec && !self->stopped_) self->accept();
      });
      return;
    }
    // Checked before the connection is counted, so a refused peer takes no place. With no check
    // set, every peer is served.
    if (options_.peer_allowed && !options_.peer_allowed(socket.native_handle())) {
      boost::system::error_code ignored;
      socket.close(ignored);
      return accept();
    }
    // Counted before the connection starts, so its decrement can't come first.
    ++open_;
    std::make_shared<Connection>(std::move(socket), shared_from_this())->start(options_.read_timeout);
    accept();
  }

  asio::io_context& io_;
  asio::strand<asio::io_context::executor_type> strand_;
  tcp::acceptor acceptor_;
  asio::steady_timer timer_;
  std::uint16_t wanted_port_;
  NoticeEmitter emit_;
  std::function<void()> on_conflict_;
  ListenerOptions options_;
  std::atomic<std::uint16_t> port_{0};
  std::atomic<std::size_t> open_{0};
  std::atomic<std::size_t> failed_{0};
  bool waiting_for_room_ = false;
  bool stopped_ = false;
};

// The timer takes its executor from the member socket_, which is declared and moved into first;
// the parameter is already moved from by then. Sharing the socket's strand keeps the timer and
// read handlers from running at the same time.
Connection::Connection(tcp::socket socket, std::shared_ptr<Listener> listener)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), listener_(std::move(listener)) {}

void Connection::start(std::chrono::milliseconds timeout) {
  // A silent peer must not hold its place for ever.
  timer_.expires_after(timeout);
  // The timeout only cancels the read. The read handler then runs with an error and remains the
  // single place that closes the socket and reports the end, so each connection is uncounted once.
  timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (!ec) {
      boost::system::error_code ignored;
      self->socket_.cancel(ignored);
    }
  });
  socket_.async_read_some(asio::buffer(buffer_),
                          [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                            // Ends the wait early, so that its reference doesn't keep the
                            // connection in memory until the timeout.
                            self->timer_.cancel();
                            // Closing first means the peer doesn't wait for the emitter. The place
                            // stays taken until connection_closed(), so slow emitters still count
                            // against the limit.
                            self->finish();
                            if (!ec && n > 0)
                              handle_notice(std::string_view(self->buffer_.data(), n), self->listener_->emitter());
                            self->listener_->connection_closed();
                          });
}

void Connection::finish() {
  boost::system::error_code ignored;
  socket_.close(ignored);
}

}  // namespace

std::optional<nlohmann::json> parse_host_notice(std::string_view bytes) {
  if (bytes.empty() || !is_valid_utf8(bytes)) return std::nullopt;
  // Without exceptions a failed parse gives a discarded value, which isn't an object and is
  // dropped by the next test. So {"type":"x"} passes, while [1], {"type":5} and two objects in a
  // row don't.
  auto value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return std::nullopt;
  auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return std::nullopt;
  return value;
}

void handle_notice(std::string_view bytes, const NoticeEmitter& emit) {
  auto notice = parse_host_notice(bytes);
  if (!notice) return;
  // The type comes from the peer. Escaping it keeps a line break inside it from splitting the
  // console line.
  print_line(stdout,
             "Received event from Native Host: " + escape_control_characters((*notice)["type"].get<std::string>()));
  auto emitted = emit(*notice);
  if (!emitted) print_line(stderr, "Failed to emit event: " + escape_control_characters(emitted.error()));
}

std::shared_ptr<NoticeListener> start_notice_listener(asio::io_context& io, std::uint16_t port, NoticeEmitter emit,
                                                      std::function<void()> on_conflict, ListenerOptions options) {
  auto listener = std::make_shared<Listener>(io, port, std::move(emit), std::move(on_conflict), std::move(options));
  listener->start();
  return listener;
}

void start_socket_server(const AppHandle& app) {
  const std::uint16_t port = get_env_config().socket_port;
  // The emitter holds its own copy of the handle, because it is called long after this function
  // has returned.
  NoticeEmitter emit = [app](const nlohmann::json& notice) { return app.emit("native-host-event", notice); };
  ListenerOptions options;
  options.peer_allowed = platform::peer_is_same_user;
  // The listener keeps itself alive through its pending accept.
  (void)start_notice_listener(
      app.runtime(), port, std::move(emit), [port] { notify_port_conflict(port, true); }, std::move(options));
}

}  // namespace tessaravine::app

#pragma once

// The listener for the browser host's notices: a loopback TCP port on which
// the host announces a change with one small JSON object per connection. It
// runs on the application's Asio runtime; its methods are safe from any
// thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shared/util/result.h"

namespace boost::asio {
class io_context;
}

namespace tessaravine::app {

class AppHandle;

// Hands an accepted notice on (in the application: emit "native-host-event").
using NoticeEmitter = std::function<Result<void, std::string>(const nlohmann::json& notice)>;

// The notice in the bytes of a connection's first read: valid UTF-8 holding
// exactly one JSON value (whitespace around it allowed) that is an object
// with a string member "type". Anything else gives nullopt.
std::optional<nlohmann::json> parse_host_notice(std::string_view bytes);

// What a connection's first read is made of: a notice is printed
// ("Received event from Native Host: <type>", control characters escaped)
// and emitted; anything else is dropped silently.
void handle_notice(std::string_view bytes, const NoticeEmitter& emit);

struct ListenerOptions {
  int attempts = 5;
  std::chrono::milliseconds retry_delay{500};
  // How long a connection may stay silent before it is closed.
  std::chrono::milliseconds read_timeout{10000};
  // Connections open at once; at the limit, accepting waits for one to end.
  std::size_t max_connections = 64;
  // How long accepting rests when the process is out of descriptors or memory.
  std::chrono::milliseconds exhausted_pause{1000};
  // Whether the peer of an accepted socket may be served (the same OS user).
  std::function<bool(int fd)> peer_allowed;
};

// A running listener, for tests.
class NoticeListener {
 public:
  virtual ~NoticeListener() = default;
  // The bound port; 0 while not (yet) bound.
  virtual std::uint16_t port() const = 0;
  virtual std::size_t open_connections() const = 0;
  // How many accepts failed (each one is logged).
  virtual std::size_t failed_accepts() const = 0;
  virtual void stop() = 0;
};

// Binds 127.0.0.1:port on `io` (up to `attempts` tries, `retry_delay` apart)
// and serves connections for the life of the process: one read of at most
// 1024 bytes each, nothing written back. When every try failed it calls
// `on_conflict`. Returns at once; port 0 binds a free port.
std::shared_ptr<NoticeListener> start_notice_listener(boost::asio::io_context& io, std::uint16_t port,
                                                      NoticeEmitter emit, std::function<void()> on_conflict,
                                                      ListenerOptions options = {});

// Starts the listener on socket_port of the environment settings, on the
// application's runtime; it emits "native-host-event" through `app` and
// serves only the user the app runs as.
void start_socket_server(const AppHandle& app);

}  // namespace tessaravine::app

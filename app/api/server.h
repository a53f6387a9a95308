#pragma once

// The local HTTP server: the API and the web interface on 127.0.0.1, served
// on the Asio runtime's threads to the OS user the app runs as only. Start
// and stop from any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/api/api_state.h"

namespace boost::asio {
class io_context;
}

namespace tessaravine::app::api {

// Binds 127.0.0.1:port and serves the API and the web interface on `io`'s
// worker threads. Returns at once; a port that can't be bound is logged and
// raises the port-conflict notice, and the application goes on without it.
void start_http_server(boost::asio::io_context& io, ApiState state, std::uint16_t port);

// A running server, for tests and benchmarks: `port` 0 binds a free port.
class HttpServer {
 public:
  virtual ~HttpServer() = default;
  virtual std::uint16_t port() const = 0;
  // Stops accepting; connections already open end with their next reply.
  virtual void stop() = 0;
};

// Binds and starts serving; null (after the log line and the port-conflict
// notice) when the port can't be bound.
std::shared_ptr<HttpServer> listen_http_server(boost::asio::io_context& io, ApiState state, std::uint16_t port);

}  // namespace tessaravine::app::api

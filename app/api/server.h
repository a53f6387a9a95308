#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "shared/net/http_client.h"

namespace boost::asio {
class io_context;
}

namespace tessaravine::app::api {

// The origin under which the desktop window loads the embedded interface.
inline const std::vector<std::string> kDefaultWindowOrigins = {"tessaravine://app"};

// What every request handler of the local HTTP API shares: a handle to the
// application's one database connection and the token of this run.
struct ApiState {
  std::shared_ptr<DbState> db;
  std::string token;
  // Folder of the settings store files ("ai_config.json"); the data folder.
  std::filesystem::path settings_dir;
  std::vector<std::string> window_origins = kDefaultWindowOrigins;
  // Limits of the calls to the chat-completion service.
  net::HttpOptions chat_http;
};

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

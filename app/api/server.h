#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/db_state.h"

namespace boost::asio {
class io_context;
}

namespace tessaravine::app::api {

// What every request handler of the local HTTP API shares: a handle to the
// application's one database connection and the token of this run.
struct ApiState {
  std::shared_ptr<DbState> db;
  std::string token;
};

// Binds 127.0.0.1:port and serves the API and the web interface on `io`'s
// worker threads. Returns at once; a port that can't be bound is logged and
// raises the port-conflict notice, and the application goes on without it.
void start_http_server(boost::asio::io_context& io, ApiState state, std::uint16_t port);

}  // namespace tessaravine::app::api

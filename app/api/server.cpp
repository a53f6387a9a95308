#include "app/api/server.h"

#include <cstdio>

namespace tessaravine::app::api {

void start_http_server(boost::asio::io_context&, ApiState, std::uint16_t port) {
  std::fprintf(stderr, "HTTP server on port %u is not part of this build yet\n", static_cast<unsigned>(port));
}

}  // namespace tessaravine::app::api

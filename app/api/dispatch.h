#pragma once

// The request path of the local HTTP server, from the outside in: the Host
// check, the cross-origin layer, the API router with the token check around
// every route, and the web interface for everything else. Stateless; the
// server calls it on its threads, any number at once.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/api/frontend.h"
#include "app/api/http_message.h"
#include "app/api/router.h"
#include "app/api/server.h"

namespace tessaravine::app::api {

struct ServerConfig {
  ApiState state;
  std::uint16_t port = 0;
  std::span<const EmbeddedFile> files;
};

// The allowed origins of the cross-origin layer, in order.
std::vector<std::string> allowed_origins(const ServerConfig& config);

// Whether the header value equals the token: visible ASCII and tabs only,
// same length, same bytes, compared in constant time.
bool check_api_token(std::string_view expected, const HttpRequest& request);

// Whether the Host header names this server on the loopback address.
bool host_allowed(const HttpRequest& request, std::uint16_t port);

// Answers one request through `respond`, once: at once on this thread for
// every route but those that wait on the chat-completion service, which
// answer later from a thread of `executor`. `request` must live until then.
// Never throws for bad input.
void handle_request(const ServerConfig& config, const HttpRequest& request, boost::asio::any_io_executor executor,
                    Respond respond);

}  // namespace tessaravine::app::api

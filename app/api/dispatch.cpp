#include "app/api/dispatch.h"

#include <algorithm>
#include <string>

#include "app/api/extract.h"
#include "app/api/router.h"
#include "shared/util/text.h"

namespace tessaravine::app::api {

namespace {

constexpr std::string_view kAllowMethods = "GET,POST,PATCH,DELETE,OPTIONS";
constexpr std::string_view kAllowHeaders = "content-type,x-api-token";
constexpr std::string_view kVary = "origin, access-control-request-method, access-control-request-headers";

HttpResponse unauthorized() {
  return json_response(401, R"({"code":"UNAUTHORIZED","message":"Invalid or missing API token"})");
}

void route_api(const ServerConfig& config, const HttpRequest& request, const PathMatch& match,
               boost::asio::any_io_executor executor, const Respond& respond) {
  if (!check_api_token(config.state.token, request)) return respond(unauthorized());
  const Route* route = route_for_method(match, request.method);
  if (!route) {
    HttpResponse response = empty_response(405);
    response.set_header("allow", allow_header(match));
    return respond(std::move(response));
  }
  std::string id;
  if (match.has_id) {
    id = percent_decode(match.raw_id);
    if (!is_valid_utf8(id)) return respond(text_response(400, "Invalid URL: Invalid UTF-8 in `id`"));
  }
  RouteInput input{request, std::move(id), std::move(executor)};
  if (route->async) return route->async(config.state, input, respond);
  respond(route->handler(config.state, input));
}

}  // namespace

std::vector<std::string> allowed_origins(const ServerConfig& config) {
  std::string port = std::to_string(config.port);
  std::vector<std::string> origins{"http://127.0.0.1:" + port, "http://localhost:" + port};
  // The page holds the token: the development server may read it only in a
  // development build.
  if (config.state.development) {
    origins.emplace_back("http://127.0.0.1:1420");
    origins.emplace_back("http://localhost:1420");
  }
  origins.insert(origins.end(), config.state.window_origins.begin(), config.state.window_origins.end());
  return origins;
}

bool check_api_token(std::string_view expected, const HttpRequest& request) {
  auto value = request.header("x-api-token");
  if (!value) return false;
  for (char c : *value) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u != '\t' && (u < 32 || u > 126)) return false;
  }
  // The length of the token is no secret; its bytes are compared without
  // an early exit so the time taken says nothing about them.
  if (value->size() != expected.size()) return false;
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    diff = diff | static_cast<unsigned char>((*value)[i] ^ expected[i]);
  }
  return diff == 0;
}

bool host_allowed(const HttpRequest& request, std::uint16_t port) {
  auto host = request.header("host");
  if (!host) return false;
  std::string suffix = ":" + std::to_string(port);
  if (host->size() <= suffix.size() || host->substr(host->size() - suffix.size()) != suffix) return false;
  std::string_view name = host->substr(0, host->size() - suffix.size());
  return name == "127.0.0.1" || iequals(name, "localhost");
}

void handle_request(const ServerConfig& config, const HttpRequest& request, boost::asio::any_io_executor executor,
                    Respond respond) {
  // Pages of other sites can make a browser send requests here under a host
  // name that resolves to this machine; only requests that name this server
  // by its loopback address see the API or the page with the token.
  if (!host_allowed(request, config.port)) return respond(text_response(403, "Invalid Host header"));

  auto origin = request.header("origin");
  bool origin_allowed = false;
  if (origin) {
    auto origins = allowed_origins(config);
    origin_allowed = std::find(origins.begin(), origins.end(), *origin) != origins.end();
  }

  // Every reply leaves with the cross-origin headers.
  Respond finish = [respond = std::move(respond), allowed = origin_allowed ? std::string(*origin) : std::string(),
                    origin_allowed](HttpResponse response) {
    if (origin_allowed) response.set_header("access-control-allow-origin", allowed);
    response.set_header("vary", std::string(kVary));
    respond(std::move(response));
  };
  if (request.method == "OPTIONS") {
    HttpResponse response = empty_response(200);
    response.set_header("access-control-allow-methods", std::string(kAllowMethods));
    response.set_header("access-control-allow-headers", std::string(kAllowHeaders));
    return finish(std::move(response));
  }
  std::string_view path = request.path();
  std::optional<PathMatch> match;
  if (path.substr(0, 5) == "/api/") match = match_api_path(path.substr(4));
  if (match) return route_api(config, request, *match, std::move(executor), finish);
  finish(serve_frontend(config.files, config.state.token, request));
}

}  // namespace tessaravine::app::api

#pragma once

// The route table of the local API (paths relative to "/api") and the matching
// of a request path against it: literal segments win over ":id", the path
// alone picks the route, and only then is the method compared. The table is
// constant; matching is safe from any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/api/http_message.h"
#include "app/api/server.h"

namespace tessaravine::app::api {

struct RouteInput {
  const HttpRequest& request;
  std::string id;  // the ":id" segment, percent-decoded; empty without one
};

using RouteHandler = HttpResponse (*)(const ApiState&, const RouteInput&);

struct Route {
  std::string_view method;
  std::string_view pattern;
  RouteHandler handler;
  // Waits on the chat-completion service; served apart from the rest.
  bool slow = false;
};

// The 43 routes, in table order.
std::span<const Route> api_router();

struct PathMatch {
  std::span<const Route* const> routes;  // every route on the matched pattern
  std::string_view raw_id;               // the ":id" segment as sent (points into the path)
  bool has_id = false;
};

// `path` is the request path with "/api" removed ("/spaces/x"). Nothing
// when no pattern matches. Allocates nothing; `raw_id` refers to `path`.
std::optional<PathMatch> match_api_path(std::string_view path);

// The route of `match` for `method` (HEAD finds GET); null for a 405.
const Route* route_for_method(const PathMatch& match, std::string_view method);

// "GET,HEAD,POST": the methods of the matched path, HEAD after GET.
std::string allow_header(const PathMatch& match);

}  // namespace tessaravine::app::api

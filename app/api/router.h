#pragma once

// The route table of the local API (paths relative to "/api") and the matching
// of a request path against it: literal segments win over ":id", the path
// alone picks the route, and only then is the method compared. The table is
// constant; matching is safe from any thread.

#include <boost/asio/any_io_executor.hpp>
#include <functional>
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
  // Where an asynchronous route's later work runs (the runtime).
  boost::asio::any_io_executor executor;
};

using RouteHandler = HttpResponse (*)(const ApiState&, const RouteInput&);

// Gets the reply of an asynchronous route: called once, from any thread.
using Respond = std::function<void(HttpResponse)>;
// A route that waits on the chat-completion service: it returns once its
// request is sent and answers through `respond`; no thread waits meanwhile.
// The request and state outlive the call to `respond`; RouteInput does not
// outlive the handler's return.
using AsyncRouteHandler = void (*)(const ApiState&, const RouteInput&, Respond respond);

struct Route {
  std::string_view method;
  std::string_view pattern;
  RouteHandler handler;  // null for an asynchronous route
  AsyncRouteHandler async = nullptr;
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

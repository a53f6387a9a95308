#pragma once

// What the handlers share: reading their inputs with the plain-text rejections
// of unreadable input, and turning results into replies. Pure functions of
// their arguments, safe from any thread.

#include <string>
#include <string_view>

#include "app/api/http_message.h"
#include "app/api/query.h"
#include "app/api/router.h"
#include "shared/json/record.h"
#include "shared/models/app_error.h"
#include "shared/util/result.h"

namespace tessaravine::app::api {

// The largest request body read, in bytes.
inline constexpr std::size_t kBodyLimit = 2'097'152;

// {"code":...,"message":...} with 400 (VALIDATION_ERROR), 404 (NOT_FOUND)
// or 500 (anything else).
HttpResponse api_error_response(const AppError& error);

// 400 "Failed to deserialize query string: {}".
HttpResponse query_rejection(std::string_view message);

template <class T>
Result<T, HttpResponse> query_record(const RouteInput& input) {
  auto record = read_query<T>(input.request.query());
  if (!record.ok()) return query_rejection(record.error());
  return std::move(record).value();
}

// Whether a content type names JSON: application/json or application/*+json,
// parameters allowed, compared without regard to case.
bool is_json_content_type(std::string_view value);

// The checks before a body is read as JSON, in order: content type (415),
// size (413), receipt (400). Nothing when the body may be read.
std::optional<HttpResponse> check_body(const HttpRequest& request);

// Why a JSON body didn't read: a syntax failure (400) or a data failure
// (422), with the reader's detail ("... at line L column C", a key path in
// front when the fault lies inside a value).
struct BodyFailure {
  bool syntax = false;
  std::string detail;
};

HttpResponse body_rejection(const BodyFailure& failure);

// Reads the request body as a record with `reader` after the checks above.
template <class Reader>
auto json_body(const HttpRequest& request, Reader&& reader)
    -> Result<std::decay_t<decltype(std::forward<Reader>(reader)(std::string_view()).value())>, HttpResponse> {
  if (auto rejected = check_body(request)) return *std::move(rejected);
  auto record = std::forward<Reader>(reader)(std::string_view(request.body));
  if (!record.ok()) return body_rejection(record.error());
  return std::move(record).value();
}

// Reads the request body as the record T: only the first JSON value counts,
// a syntax failure is 400 and a value that doesn't fit the record 422.
template <class T>
Result<T, HttpResponse> json_record(const HttpRequest& request) {
  return json_body(request, [](std::string_view body) -> Result<T, BodyFailure> {
    auto record = json::from_text<T>(body, {.allow_trailing = true});
    if (!record.ok()) {
      return BodyFailure{record.error().kind == json::ReadError::Kind::syntax, record.error().detail()};
    }
    return std::move(record).value();
  });
}

}  // namespace tessaravine::app::api

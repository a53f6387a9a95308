#pragma once

// The request and response records that the local HTTP API works on: plain
// strings, so that everything past the socket (layers, routing, extraction,
// handlers) is independent of the HTTP library and can be exercised directly
// in tests. Plain values, used by one thread at a time.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaravine::app::api {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What became of the request body while it was received.
enum class BodyState {
  Complete,  // the whole body is in `body`
  TooLarge,  // longer than the body limit; `body` holds nothing useful
  Failed,    // receiving it failed; `body_error` says why
};

struct HttpRequest {
  std::string method;  // as sent, e.g. "GET"
  std::string target;  // the request target as sent, e.g. "/api/spaces?x=1"
  HeaderList headers;  // in the order received
  std::string body;
  BodyState body_state = BodyState::Complete;
  std::string body_error;

  // The first value of a header, its name compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
  // The path of the target (no query, no fragment), exactly as sent.
  std::string_view path() const;
  // The text after the first '?' up to a '#', or empty.
  std::string_view query() const;
};

struct HttpResponse {
  unsigned status = 200;
  HeaderList headers;
  std::string body;

  std::optional<std::string_view> header(std::string_view name) const;
  void set_header(std::string name, std::string value);
};

// ASCII case-insensitive comparison of header names and tokens.
bool iequals(std::string_view a, std::string_view b);

inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";
inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

HttpResponse text_response(unsigned status, std::string body);
HttpResponse json_response(unsigned status, std::string body);
HttpResponse empty_response(unsigned status);

}  // namespace tessaravine::app::api

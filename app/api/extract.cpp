/*
 * Turns failures into replies and decides whether a request body may be read as JSON. Problems
 * with the input's form, in the query string or body, get plain text; an AppError from a handler
 * becomes a JSON body whose status follows its code. The character helpers serve the content-type
 * test, which check_body runs first.
 */
#include "app/api/extract.h"

#include "shared/json/store_forms.h"
#include "shared/json/writer.h"

namespace tessaravine::app::api {

namespace {

bool is_token_char(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool all_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

HttpResponse api_error_response(const AppError& error) {
  // Codes are matched by exact text, so a new code gets 500 until it has a branch here.
  unsigned status = 500;
  if (error.code == "VALIDATION_ERROR") status = 400;
  else if (error.code == "NOT_FOUND") status = 404;
  return json_response(status, json::value_to_text(json::app_error_to_value(error)));
}

HttpResponse query_rejection(std::string_view message) {
  return text_response(400, "Failed to deserialize query string: " + std::string(message));
}

bool is_json_content_type(std::string_view value) {
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    // Tab and 0x20 to 0x7E pass; a control or non-ASCII byte anywhere, even in the parameters,
    // disqualifies the value.
    if (u != '\t' && (u < 0x20 || u > 0x7E)) return false;
  }
  std::string_view essence = value.substr(0, value.find(';'));
  essence = trim_ows(essence);
  std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view type = essence.substr(0, slash);
  std::string_view subtype = essence.substr(slash + 1);
  // The split is at the first slash, so "application/json/x" leaves the subtype "json/x", which
  // fails here because '/' is no token character.
  if (!all_token(type) || !all_token(subtype)) return false;
  if (!iequals(type, "application")) return false;
  if (iequals(subtype, "json")) return true;
  // Something must precede the suffix: "problem+json" has 12 characters and passes, while a bare
  // "+json" has 5 and doesn't.
  return subtype.size() > 5 && iequals(subtype.substr(subtype.size() - 5), "+json");
}

std::optional<HttpResponse> check_body(const HttpRequest& request) {
  auto type = request.header("content-type");
  if (!type || !is_json_content_type(*type)) {
    return text_response(415, "Expected request with `Content-Type: application/json`");
  }
  // The size is tested as well as the state, so a body marked Complete is still held to the limit;
  // exactly 2,097,152 bytes pass.
  if (request.body_state == BodyState::TooLarge || request.body.size() > kBodyLimit) {
    return text_response(413, "Failed to buffer the request body: length limit exceeded");
  }
  if (request.body_state == BodyState::Failed) {
    return text_response(400, "Failed to buffer the request body: " + request.body_error);
  }
  return std::nullopt;
}

HttpResponse body_rejection(const BodyFailure& failure) {
  if (failure.syntax) return text_response(400, "Failed to parse the request body as JSON: " + failure.detail);
  return text_response(422, "Failed to deserialize the JSON body into the target type: " + failure.detail);
}

}  // namespace tessaravine::app::api

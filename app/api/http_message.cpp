/*
 * Reads the parts of a request and builds replies. Path and query are cut from the target on each
 * call, after any scheme and host are dropped, and header lookups on both records share one
 * case-insensitive search. The results are views into the record's own strings, valid only while
 * it lives unchanged.
 */
#include "app/api/http_message.h"

namespace tessaravine::app::api {

namespace {

std::optional<std::string_view> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::string_view strip_authority(std::string_view target) {
  // An absolute-form target ("http://host:port/path") names the path after
  // its authority; everything else is already origin-form.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() && iequals(target.substr(0, scheme.size()), scheme)) {
      std::string_view rest = target.substr(scheme.size());
      std::size_t slash = rest.find_first_of("/?#");
      return slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
  }
  return target;
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Folds ASCII letters alone ('A' 65 becomes 97), so the result doesn't depend on the locale
    // and other bytes must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::optional<std::string_view> HttpRequest::header(std::string_view name) const { return find_header(headers, name); }

// Percent escapes stay as they are; a caller that compares paths sees "%20", not a space.
std::string_view HttpRequest::path() const {
  std::string_view t = strip_authority(target);
  std::size_t end = t.find_first_of("?#");
  return end == std::string_view::npos ? t : t.substr(0, end);
}

std::string_view HttpRequest::query() const {
  std::string_view t = strip_authority(target);
  std::size_t q = t.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = t.substr(q + 1);
  std::size_t hash = rest.find('#');
  return hash == std::string_view::npos ? rest : rest.substr(0, hash);
}

std::optional<std::string_view> HttpResponse::header(std::string_view name) const { return find_header(headers, name); }

// Replaces the value of the first match and keeps its stored name; further entries of that name
// stay untouched.
void HttpResponse::set_header(std::string name, std::string value) {
  for (auto& [key, old] : headers) {
    if (iequals(key, name)) {
      old = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

HttpResponse text_response(unsigned status, std::string body) {
  return {status, {{"content-type", std::string(kTextType)}}, std::move(body)};
}

HttpResponse json_response(unsigned status, std::string body) {
  return {status, {{"content-type", std::string(kJsonType)}}, std::move(body)};
}

HttpResponse empty_response(unsigned status) { return {status, {}, {}}; }

}  // namespace tessaravine::app::api

#include "shared/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace tessaravine::net {
namespace {

using Clock = std::chrono::steady_clock;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Header values may hold a tab (it is legal there); everything else below
// 0x20 and DEL splits or corrupts the header block.
bool bad_header_value(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

bool bad_header_name(std::string_view name) {
  if (name.empty()) return true;
  return std::any_of(name.begin(), name.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b >= 0x7F || c == ':';
  });
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

// Parses an absolute http(s) URL; nullopt with a reason otherwise.
std::optional<Origin> parse_origin(const std::string& url, std::string& why, bool https_only) {
  if (has_control_characters(url)) {
    why = "URL holds control characters";
    return std::nullopt;
  }
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) {
    why = "out of memory";
    return std::nullopt;
  }
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    why = std::string("invalid URL: ") + curl_url_strerror(rc);
    return std::nullopt;
  }
  auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  };
  Origin origin;
  origin.scheme = part(CURLUPART_SCHEME, 0).value_or("");
  std::transform(origin.scheme.begin(), origin.scheme.end(), origin.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (origin.scheme != "http" && origin.scheme != "https") {
    why = "URL scheme is not allowed";
    return std::nullopt;
  }
  origin.host = part(CURLUPART_HOST, 0).value_or("");
  if (origin.host.empty()) {
    why = "URL has no host";
    return std::nullopt;
  }
  std::transform(origin.host.begin(), origin.host.end(), origin.host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  origin.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  if (https_only && origin.scheme != "https" && !is_loopback_host(origin.host)) {
    why = "only https is allowed for this host";
    return std::nullopt;
  }
  return origin;
}

struct Sink {
  CURL* handle = nullptr;
  std::string body;
  std::size_t cap = 0;
  bool over_cap = false;
  const BodyObserver* observer = nullptr;
  bool started = false;
  bool streaming = false;  // the reply is a success and the observer is told
  std::size_t received = 0;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (!sink->started) {
    sink->started = true;
    long status = 0;
    curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    sink->streaming = sink->observer != nullptr && status >= 200 && status < 300;
    if (sink->streaming && sink->observer->on_start) {
      curl_off_t length = -1;
      curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      sink->observer->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                           : std::nullopt);
    }
  }
  if (sink->body.size() + n > sink->cap) {
    sink->over_cap = true;
    return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  if (sink->streaming && sink->observer->on_chunk) sink->observer->on_chunk(n);
  return n;
}

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

HttpError make_error(HttpError::Kind kind, const std::string& url, std::string detail) {
  HttpError error;
  error.kind = kind;
  error.url = url;
  error.detail = std::move(detail);
  return error;
}

}  // namespace

Result<void, std::string> check_url(const std::string& url, bool https_only) {
  std::string why;
  if (!parse_origin(url, why, https_only)) return why;
  return {};
}

bool is_loopback_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "::1") return true;
  // Dotted IPv4 in 127.0.0.0/8: four decimal parts of at most 255.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t at = 0;
  while (at <= host.size()) {
    std::size_t end = host.find('.', at);
    if (end == std::string_view::npos) end = host.size();
    std::string_view part = host.substr(at, end - at);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(part)) > 255) {
      return false;
    }
    ++parts;
    at = end + 1;
  }
  return parts == 4;
}

bool has_control_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

std::string HttpError::description() const {
  std::string text;
  switch (kind) {
    case Kind::Builder: text = "builder error"; break;
    case Kind::Send: text = "error sending request"; break;
    case Kind::Redirect: text = "error following redirect"; break;
    case Kind::Body: text = "request or response body error"; break;
  }
  if (!url.empty()) text += " for url (" + url + ")";
  return text;
}

std::string HttpError::full_text() const {
  return detail.empty() ? description() : description() + ": " + detail;
}

namespace {

// One request, following redirects by hand so each hop is checked. `post`
// sends the request's body; otherwise a GET.
Result<HttpResponse, HttpError> perform(const JsonPostRequest& request, bool post, const HttpOptions& options,
                                        const BodyObserver* observer) {
  global_init_once();

  for (const auto& [name, value] : request.headers) {
    if (bad_header_name(name) || bad_header_value(value)) {
      return make_error(HttpError::Kind::Builder, "", "header \"" + (bad_header_name(name) ? std::string("?") : name) +
                                                          "\" holds characters a header can't carry");
    }
  }
  if (request.bearer_key && bad_header_value(*request.bearer_key)) {
    return make_error(HttpError::Kind::Builder, "", "the key holds characters a header can't carry");
  }
  std::string why;
  // A URL that can't be used is not echoed back: it is not a request's URL.
  auto first_origin = parse_origin(request.url, why, options.https_only);
  if (!first_origin) return make_error(HttpError::Kind::Builder, "", why);

  const auto deadline = Clock::now() + options.total_timeout;
  std::string url = request.url;
  Origin origin = *first_origin;

  for (int hop = 0;; ++hop) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return make_error(HttpError::Kind::Builder, url, "can't create a transfer");
    CURL* h = easy.get();

    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) {
      auto e = make_error(HttpError::Kind::Send, url, "operation timed out");
      e.timed_out = true;
      return e;
    }

    curl_slist* raw_headers = nullptr;
    auto add_header = [&](const std::string& line) { raw_headers = curl_slist_append(raw_headers, line.c_str()); };
    if (post) add_header("Content-Type: application/json");
    // The key goes only to the origin it was configured for.
    if (request.bearer_key && origin == *first_origin) add_header("Authorization: Bearer " + *request.bearer_key);
    for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
    add_header("Expect:");  // no 100-continue round trip
    std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers);

    Sink sink;
    sink.handle = h;
    sink.cap = options.max_reply_bytes;
    sink.observer = observer;
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(options.connect_timeout, remaining).count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_reply_bytes));
    if (post) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    // libcurl reads only the lower-case http_proxy; honour the upper-case one too.
    if (origin.scheme == "http" && !env("http_proxy")) {
      if (const char* proxy = env("HTTP_PROXY")) curl_easy_setopt(h, CURLOPT_PROXY, proxy);
    }

    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) {
      std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
      if (sink.over_cap || rc == CURLE_FILESIZE_EXCEEDED) {
        auto error = make_error(HttpError::Kind::Body, url,
                                "reply larger than " + std::to_string(options.max_reply_bytes) + " bytes");
        error.status = static_cast<int>(status);
        return error;
      }
      if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL) {
        return make_error(HttpError::Kind::Builder, url, detail);
      }
      auto error = make_error(status != 0 ? HttpError::Kind::Body : HttpError::Kind::Send, url, detail);
      error.timed_out = rc == CURLE_OPERATION_TIMEDOUT;
      error.status = static_cast<int>(status);
      return error;
    }

    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!redirect || location == nullptr) {
      return HttpResponse{static_cast<int>(status), std::move(sink.body), url};
    }
    if (hop + 1 > options.max_redirects) {
      return make_error(HttpError::Kind::Redirect, url, "too many redirects");
    }
    std::string next(location);
    auto next_origin = parse_origin(next, why, options.https_only);
    if (!next_origin) return make_error(HttpError::Kind::Redirect, url, "redirect target refused: " + why);
    // As browsers do: 303 always, and 301/302 after a POST, continue with GET.
    if (status == 303 || ((status == 301 || status == 302) && post)) post = false;
    url = std::move(next);
    origin = *next_origin;
  }
}

}  // namespace

Result<HttpResponse, HttpError> post_json(const JsonPostRequest& request, const HttpOptions& options) {
  return perform(request, true, options, nullptr);
}

Result<HttpResponse, HttpError> get(const std::string& url, const HttpOptions& options, const BodyObserver* observer) {
  JsonPostRequest request;
  request.url = url;
  return perform(request, false, options, observer);
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

}  // namespace tessaravine::net

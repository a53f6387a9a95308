#pragma once

// A small HTTP client for JSON POST requests to chat-completion services, on
// libcurl, in two forms:
//   - post_json() and get() block the calling thread until the reply; each
//     call uses a fresh handle and keeps nothing between calls, so they may
//     run on any thread (the browser host, tools);
//   - start_post_json() returns at once; one thread of the process, made at
//     first use, drives every such request through libcurl's multi
//     interface, so any number of them wait without holding another thread.
//     Their completions run on that thread and must be short: hand longer
//     work to an executor of your own.
//
// Safety rules every call applies:
//   - only http:// and https:// URLs, on the first request and on redirects;
//   - URLs, header names and header values holding control characters are
//     refused before anything is sent;
//   - a connect time limit and a total time limit;
//   - a cap on the reply body;
//   - redirects are followed (at most `max_redirects`), and the bearer key
//     travels only to the host and port it was first sent to;
//   - proxies come from the environment (http_proxy, HTTPS_PROXY, ALL_PROXY,
//     NO_PROXY as libcurl reads them, plus upper-case HTTP_PROXY, which
//     libcurl ignores on purpose).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine::net {

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds total_timeout{120'000};
  std::size_t max_reply_bytes = 16u * 1024u * 1024u;
  int max_redirects = 10;
  // Plain http only to a loopback host (localhost, 127.0.0.0/8, ::1), on the
  // first request and on every redirect; https everywhere else.
  bool https_only = false;
};

// Told about the body of a successful (2xx) reply while it arrives: its
// announced length (nullopt when the server names none), then each chunk.
struct BodyObserver {
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  std::function<void(std::size_t chunk_length)> on_chunk;
};

struct JsonPostRequest {
  std::string url;
  std::string body;                                          // sent as is, Content-Type application/json
  std::optional<std::string> bearer_key;                     // "Authorization: Bearer <key>"
  std::vector<std::pair<std::string, std::string>> headers;  // further headers
};

struct HttpResponse {
  int status = 0;
  std::string body;
  std::string url;  // the URL that gave this response (after redirects)
};

struct HttpError {
  enum class Kind {
    Builder,   // the request can't be formed (bad URL, bad header); nothing was sent
    Send,      // name resolution, connection, TLS, protocol failure or time limit
    Redirect,  // a redirect can't be followed (bad target, too many)
    Body,      // the reply body can't be read (cut off, over the size cap)
  };
  Kind kind = Kind::Send;
  std::string url;     // the URL of the failed request, empty when unknown
  std::string detail;  // what went wrong, for logs (never holds the key)

  // Short text: "builder error", "error sending request",
  // "error following redirect" or "request or response body error",
  // followed by " for url (<url>)" when the URL is known.
  std::string description() const;
  // description() plus ": <detail>" when there is a detail.
  std::string full_text() const;
  bool timed_out = false;
  // Ended by PendingRequest::cancel(), not by the service.
  bool cancelled = false;
  // The status of a response whose head arrived before its body failed; 0
  // when no head arrived.
  int status = 0;
};

// Sends one POST and returns the final response, whatever its status.
Result<HttpResponse, HttpError> post_json(const JsonPostRequest& request, const HttpOptions& options = {});

// Sends one GET and returns the final response, whatever its status. A body
// cut off before its announced length is a Body error.
Result<HttpResponse, HttpError> get(const std::string& url, const HttpOptions& options = {},
                                    const BodyObserver* observer = nullptr);

// The outcome of an asynchronous request. Runs once, on the client's thread
// (or on the caller's, at once, for a request refused before sending).
using HttpDone = std::function<void(Result<HttpResponse, HttpError>)>;

// A request started by start_post_json().
class PendingRequest {
 public:
  // Any thread: drops the request at once; `done` then gets a Send error
  // marked `cancelled`, unless it has already run.
  void cancel();

  struct State;

 private:
  PendingRequest() = default;
  friend std::shared_ptr<PendingRequest> start_post_json(JsonPostRequest, const HttpOptions&, HttpDone);
  std::shared_ptr<State> state_;
};

// post_json() without a waiting thread: same rules, same outcomes.
std::shared_ptr<PendingRequest> start_post_json(JsonPostRequest request, const HttpOptions& options, HttpDone done);

// Whether a request to `url` would be sent: an absolute http(s) URL without
// control characters and, with `https_only`, https unless the host is a
// loopback host. The error says why not.
Result<void, std::string> check_url(const std::string& url, bool https_only);

// True for "localhost", an address in 127.0.0.0/8 and "::1" (with or without
// brackets).
bool is_loopback_host(std::string_view host);

// The standard reason phrase of an HTTP status ("Unauthorized"), or
// "<unknown status code>".
std::string_view reason_phrase(int status);

// True when the text holds a byte below 0x20 or 0x7F. URLs and header values
// with such bytes are refused.
bool has_control_characters(std::string_view text);

}  // namespace tessaravine::net

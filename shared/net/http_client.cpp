/*
 * Sends HTTP requests through libcurl, follows redirects one hop at a time and returns a response
 * or a described error. begin() checks the headers, key and URL and builds a Transfer; setup_hop()
 * then prepares a fresh easy handle and after_hop() reads its outcome, the pair repeating while
 * redirects lead on. Blocking calls drive this loop on the caller's thread in perform(), while
 * start_post_json() hands the Transfer to the Agent, whose single thread drives a multi handle and
 * takes its work from a locked queue. The hops of a request share one deadline, and each reply is
 * held to a byte cap.
 */
#include "shared/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "shared/util/text.h"

namespace tessaravine::net {
namespace {

using Clock = std::chrono::steady_clock;

// Both begin() and the Agent's constructor come through here, so libcurl is set up before its
// first handle whichever runs first, even when threads race.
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
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20;
    // the cast keeps such bytes legal in values.
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

// Stricter than the value check: spaces, tabs, non-ASCII bytes and the colon that ends a name are
// refused too, as is an empty name.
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
  // Copies a part out of libcurl's own allocation, which must be released with curl_free. A
  // missing part becomes nullopt.
  auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  };
  Origin origin;
  origin.scheme = part(CURLUPART_SCHEME, 0).value_or("");
  std::transform(origin.scheme.begin(), origin.scheme.end(), origin.scheme.begin(), ascii_lower);
  if (origin.scheme != "http" && origin.scheme != "https") {
    why = "URL scheme is not allowed";
    return std::nullopt;
  }
  origin.host = part(CURLUPART_HOST, 0).value_or("");
  if (origin.host.empty()) {
    why = "URL has no host";
    return std::nullopt;
  }
  std::transform(origin.host.begin(), origin.host.end(), origin.host.begin(), ascii_lower);
  origin.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  // Plain http stays possible for loopback hosts even when https is demanded. The host must
  // already be in lower case here, because is_loopback_host() compares exactly.
  if (https_only && origin.scheme != "https" && !is_loopback_host(origin.host)) {
    why = "only https is allowed for this host";
    return std::nullopt;
  }
  return origin;
}

// Where write_body() collects the reply of one hop. setup_hop() replaces it each time, so a
// redirect's own body never mixes with the final one.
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

// libcurl calls this once per piece of the body, on the thread that drives the transfer, so the
// observer's callbacks run there too. Returning a count other than n aborts the transfer.
size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (!sink->started) {
    sink->started = true;
    // The status is known by the first piece of the body. Asking here keeps redirects and error
    // replies from the observer; a success with an empty body never reaches this point, so
    // on_start isn't called for it.
    long status = 0;
    curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    sink->streaming = sink->observer != nullptr && status >= 200 && status < 300;
    if (sink->streaming && sink->observer->on_start) {
      // libcurl reports -1 when the server gave no length, which is passed on as nullopt.
      curl_off_t length = -1;
      curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      sink->observer->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                           : std::nullopt);
    }
  }
  // Checked before appending, so the body never grows past the cap. With a cap of 10 and 8 bytes
  // held, a piece of 2 fits and a piece of 3 ends the transfer.
  if (sink->body.size() + n > sink->cap) {
    sink->over_cap = true;
    return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  if (sink->streaming && sink->observer->on_chunk) sink->observer->on_chunk(n);
  return n;
}

// A variable set to an empty string counts as unset.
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

// Applies the same parsing as begin(), so a URL refused here would be refused for a request with
// the same https_only setting. The error is the reason in words.
Result<void, std::string> check_url(const std::string& url, bool https_only) {
  std::string why;
  if (!parse_origin(url, why, https_only)) return why;
  return {};
}

// Takes an IPv6 host with or without brackets: "[::1]" and "::1" both match. Names are not
// resolved, so another name that points to the local machine is not loopback here.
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
    // The length and digit checks come before std::stoi, which would throw on text without digits
    // or on a number too large for an int.
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(part)) > 255) {
      return false;
    }
    ++parts;
    at = end + 1;
  }
  return parts == 4;
}

// Unlike the header value check, this one counts a tab as a control character.
bool has_control_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

std::string HttpError::description() const {
  std::string text;
  switch (kind) {
    case Kind::Builder:
      text = "builder error";
      break;
    case Kind::Send:
      text = "error sending request";
      break;
    case Kind::Redirect:
      text = "error following redirect";
      break;
    case Kind::Body:
      text = "request or response body error";
      break;
  }
  if (!url.empty()) text += " for url (" + url + ")";
  return text;
}

std::string HttpError::full_text() const { return detail.empty() ? description() : description() + ": " + detail; }

namespace {

// One request with its redirects, followed by hand so each hop is checked.
// A transfer is made by begin(); each hop is set up by setup_hop() and its
// outcome read by after_hop(). The blocking calls run the hops with
// curl_easy_perform, the agent below with its multi handle; the rules are
// the same. A transfer is used by one thread at a time.
struct Transfer {
  JsonPostRequest request;
  // Turns false when a redirect changes the method to GET, and stays false for the later hops.
  bool post = true;
  HttpOptions options;
  const BodyObserver* observer = nullptr;

  // Stays at the origin of the caller's URL, while `origin` follows the redirects; setup_hop()
  // compares the two before it sends the key.
  Origin first_origin;
  Origin origin;
  std::string url;
  int hop = 0;
  // Fixed once in begin(), so redirects use up the same time budget rather than renewing it.
  Clock::time_point deadline;

  // libcurl keeps pointers into this record (the header list, sink, error buffer and request
  // body), so a Transfer must stay at one address and outlive the use of its handle. That is why
  // begin() allocates it on the heap.
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  Sink sink;
  char errbuf[CURL_ERROR_SIZE] = {0};
};

// Checks the request and makes its transfer; a refused request is an error
// and nothing is sent.
Result<std::unique_ptr<Transfer>, HttpError> begin(JsonPostRequest request, bool post, const HttpOptions& options,
                                                   const BodyObserver* observer) {
  global_init_once();

  for (const auto& [name, value] : request.headers) {
    if (bad_header_name(name) || bad_header_value(value)) {
      // A bad name is shown as "?" and a bad value is not shown, so the error text itself carries
      // no control characters from them.
      return make_error(
          HttpError::Kind::Builder, "",
          "header \"" + (bad_header_name(name) ? std::string("?") : name) + "\" holds characters a header can't carry");
    }
  }
  if (request.bearer_key && bad_header_value(*request.bearer_key)) {
    return make_error(HttpError::Kind::Builder, "", "the key holds characters a header can't carry");
  }
  std::string why;
  // A URL that can't be used is not echoed back: it is not a request's URL.
  auto first_origin = parse_origin(request.url, why, options.https_only);
  if (!first_origin) return make_error(HttpError::Kind::Builder, "", why);

  auto transfer = std::make_unique<Transfer>();
  transfer->post = post;
  transfer->options = options;
  transfer->observer = observer;
  transfer->first_origin = *first_origin;
  transfer->origin = *first_origin;
  // Copied before the request is moved from on the next line; a redirect later overwrites this
  // copy.
  transfer->url = request.url;
  transfer->request = std::move(request);
  transfer->deadline = Clock::now() + options.total_timeout;
  return transfer;
}

// Makes the easy handle of the next hop.
std::optional<HttpError> setup_hop(Transfer& t) {
  // A new handle per hop means that no option of the last one lingers, such as its POST body. The
  // old handle is freed here, so on the agent's thread it must have left the multi handle first.
  t.easy.reset(curl_easy_init());
  if (!t.easy) return make_error(HttpError::Kind::Builder, t.url, "can't create a transfer");
  CURL* h = t.easy.get();

  // Rounded down to whole milliseconds, so 0.4 ms counts as nothing left. Zero must not reach the
  // timeout options below, because libcurl takes it as "no limit" for the transfer and as its
  // default for connecting.
  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(t.deadline - Clock::now());
  if (remaining.count() <= 0) {
    auto e = make_error(HttpError::Kind::Send, t.url, "operation timed out");
    e.timed_out = true;
    return e;
  }

  curl_slist* raw_headers = nullptr;
  auto add_header = [&](const std::string& line) { raw_headers = curl_slist_append(raw_headers, line.c_str()); };
  if (t.post) add_header("Content-Type: application/json");
  // The key goes only to the origin it was configured for.
  if (t.request.bearer_key && t.origin == t.first_origin) add_header("Authorization: Bearer " + *t.request.bearer_key);
  for (const auto& [name, value] : t.request.headers) add_header(name + ": " + value);
  add_header("Expect:");  // no 100-continue round trip
  t.headers.reset(raw_headers);

  t.sink = Sink{};
  t.sink.handle = h;
  t.sink.cap = t.options.max_reply_bytes;
  t.sink.observer = t.observer;
  t.errbuf[0] = 0;

  curl_easy_setopt(h, CURLOPT_URL, t.url.c_str());
  // Keeps libcurl from using signals for timeouts, which is needed in a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are left to after_hop(), which checks the target and the hop count; libcurl would
  // otherwise follow without those rules.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Connecting may not outlast the request: with a limit of 10 s and 4 s left, 4 s is used.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(t.options.connect_timeout, remaining).count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t.sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errbuf);
  // Lets libcurl refuse a reply whose announced length is too large before reading it. The cap in
  // write_body() covers replies that announce none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.options.max_reply_bytes));
  if (t.post) {
    // The size is given explicitly so that libcurl doesn't measure the body as a C string and stop
    // at a zero byte. The body isn't copied: it has to stay in t.request until the hop ends.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, t.request.body.data());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  // libcurl reads only the lower-case http_proxy; honour the upper-case one too.
  if (t.origin.scheme == "http" && !env("http_proxy")) {
    if (const char* proxy = env("HTTP_PROXY")) curl_easy_setopt(h, CURLOPT_PROXY, proxy);
  }
  return std::nullopt;
}

// The outcome of a finished hop: the response or error, or nothing when the
// transfer goes on to a redirect's target.
std::optional<Result<HttpResponse, HttpError>> after_hop(Transfer& t, CURLcode rc) {
  CURL* h = t.easy.get();
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    // The buffer holds the more specific message when libcurl wrote one; otherwise the general
    // text for the code is used.
    std::string detail = t.errbuf[0] ? t.errbuf : curl_easy_strerror(rc);
    // Tested first because a body cut off by write_body() arrives as a plain write error, which
    // would hide the real reason.
    if (t.sink.over_cap || rc == CURLE_FILESIZE_EXCEEDED) {
      auto error = make_error(HttpError::Kind::Body, t.url,
                              "reply larger than " + std::to_string(t.options.max_reply_bytes) + " bytes");
      error.status = static_cast<int>(status);
      return error;
    }
    if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL) {
      return make_error(HttpError::Kind::Builder, t.url, detail);
    }
    // A non-zero status means that the reply had begun, so the failure lies in the body; with
    // zero, no response had come.
    auto error = make_error(status != 0 ? HttpError::Kind::Body : HttpError::Kind::Send, t.url, detail);
    error.timed_out = rc == CURLE_OPERATION_TIMEDOUT;
    error.status = static_cast<int>(status);
    return error;
  }

  // Other 3xx replies, such as 304, are handed back as ordinary responses, and so is a redirect
  // without a usable Location.
  const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  char* location = nullptr;
  // libcurl gives the target as an absolute URL, with a relative Location already resolved. The
  // text belongs to the handle, so it is copied into `next` before setup_hop() frees that handle.
  curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
  if (!redirect || location == nullptr) {
    return HttpResponse{static_cast<int>(status), std::move(t.sink.body), t.url};
  }
  // With max_redirects at 2, the replies of hops 0 and 1 are followed and a redirect on hop 2
  // fails. At 0, the first redirect is an error.
  if (t.hop + 1 > t.options.max_redirects) {
    return make_error(HttpError::Kind::Redirect, t.url, "too many redirects");
  }
  std::string next(location);
  std::string why;
  auto next_origin = parse_origin(next, why, t.options.https_only);
  if (!next_origin) return make_error(HttpError::Kind::Redirect, t.url, "redirect target refused: " + why);
  // As browsers do: 303 always, and 301/302 after a POST, continue with GET.
  if (status == 303 || ((status == 301 || status == 302) && t.post)) t.post = false;
  // Changed only after the checks have passed, so a refused redirect is reported with the URL that
  // sent it. 307 and 308 leave `post` alone and repeat the body at the new target.
  t.url = std::move(next);
  t.origin = *next_origin;
  ++t.hop;
  return std::nullopt;
}

// Blocks the calling thread until a hop gives an outcome. The loop ends because each round returns
// or raises the hop count, which after_hop() limits.
Result<HttpResponse, HttpError> perform(JsonPostRequest request, bool post, const HttpOptions& options,
                                        const BodyObserver* observer) {
  auto transfer = begin(std::move(request), post, options, observer);
  if (!transfer.ok()) return std::move(transfer).error();
  Transfer& t = **transfer;
  for (;;) {
    if (auto error = setup_hop(t)) return std::move(*error);
    if (auto outcome = after_hop(t, curl_easy_perform(t.easy.get()))) return std::move(*outcome);
  }
}

// ---- The agent: every asynchronous transfer of the process on one thread ----

HttpError cancelled_error(const std::string& url) {
  auto error = make_error(HttpError::Kind::Send, url, "request cancelled");
  error.cancelled = true;
  return error;
}

}  // namespace

// A started asynchronous request. Its fields belong to the agent's thread,
// except `cancel_asked`, which any thread sets through cancel().
struct PendingRequest::State {
  std::unique_ptr<Transfer> transfer;
  HttpDone done;
  bool active = false;  // its easy handle is in the multi handle
  // Set once an outcome is settled. By then the transfer is gone, so queued tasks must test this
  // before they touch it.
  bool finished = false;
};

namespace {

// Runs libcurl's multi interface on a thread of its own: starts, cancels
// and finishes transfers there, so any number of requests wait at once
// without holding another thread. Made at first use; lives as long as the
// process (its thread is never joined, so no exit path waits on a service).
class Agent {
 public:
  // The object is never deleted, so the detached thread can't meet destroyed members while the
  // process exits.
  static Agent& instance() {
    static Agent* agent = new Agent();
    return *agent;
  }

  // Returns at once; the work happens in launch(). The task holds a shared pointer, so the request
  // goes on even if the caller drops its PendingRequest.
  void start(std::shared_ptr<PendingRequest::State> state) {
    push([this, state = std::move(state)] { launch(state); });
  }
  // Tasks run in the order they were queued, so a cancel that follows start() finds the request
  // launched or finished. After the outcome is delivered it does nothing, and a second cancel is
  // harmless.
  void cancel(std::shared_ptr<PendingRequest::State> state) {
    push([this, state = std::move(state)] {
      if (state->finished) return;
      finish(*state, cancelled_error(state->transfer->url));
    });
  }

 private:
  Agent() {
    global_init_once();
    // Must exist before the thread starts, as loop() uses it straight away.
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { loop(); });
    thread_.detach();
  }

  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    // Ends the agent's wait early; without it a new task could sit for up to a second. If the
    // agent isn't waiting yet, its next wait returns at once.
    curl_multi_wakeup(multi_);
  }

  // Sets up the next hop and hands it to libcurl; a hop that can't start
  // ends the request.
  void launch(const std::shared_ptr<PendingRequest::State>& state) {
    if (state->finished) return;
    if (auto error = setup_hop(*state->transfer)) return finish(*state, std::move(*error));
    CURL* easy = state->transfer->easy.get();
    // Lets loop() get from a finished easy handle back to its request. It is a bare pointer; the
    // entry in running_ is what keeps the state alive.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, state.get());
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
      return finish(*state, make_error(HttpError::Kind::Send, state->transfer->url, "can't start the transfer"));
    }
    // Marked only after the handle was added, so detach() doesn't remove one that never went in.
    state->active = true;
    running_.emplace(state.get(), state);
  }

  // The order matters: the handle leaves the multi handle before the transfer that owns it is
  // freed, and the state is settled before the callback runs. The callback is called on the
  // agent's thread, so a slow one holds up every other asynchronous request.
  void finish(PendingRequest::State& state, Result<HttpResponse, HttpError> outcome) {
    detach(state);
    state.finished = true;
    HttpDone done = std::move(state.done);
    state.transfer.reset();
    if (done) {
      try {
        done(std::move(outcome));
      } catch (...) {
        // A completion must not end the agent's thread.
      }
    }
  }

  void detach(PendingRequest::State& state) {
    if (state.active) {
      curl_multi_remove_handle(multi_, state.transfer->easy.get());
      state.active = false;
    }
    // This may drop the map's reference, so the caller must hold a shared pointer of its own while
    // it uses the state.
    running_.erase(&state);
  }

  void loop() {
    for (;;) {
      std::vector<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex_);
        // Taking the whole list lets tasks run without the lock. A callback may start or cancel a
        // request, which calls push() and would deadlock on a held mutex.
        tasks.swap(tasks_);
      }
      for (auto& task : tasks) task();

      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* raw = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
        auto it = running_.find(static_cast<PendingRequest::State*>(raw));
        if (it == running_.end()) continue;
        // Both copies are needed before the clean-up below: erasing the entry drops the map's
        // reference, and removing the handle invalidates `message`.
        std::shared_ptr<PendingRequest::State> state = it->second;
        const CURLcode rc = message->data.result;
        curl_multi_remove_handle(multi_, state->transfer->easy.get());
        state->active = false;
        running_.erase(it);
        // No outcome means a redirect was accepted, so the same state is launched again with a new
        // handle.
        if (auto outcome = after_hop(*state->transfer, rc)) {
          finish(*state, std::move(*outcome));
        } else {
          launch(state);
        }
      }
      // Sleeps until a socket is ready, a libcurl timer is due, push() wakes it or 1000 ms have
      // passed.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  // Guarded by mutex_, as any thread may add to it.
  std::vector<std::function<void()>> tasks_;
  // Agent thread only.
  std::unordered_map<PendingRequest::State*, std::shared_ptr<PendingRequest::State>> running_;
};

}  // namespace

// Only asks for the cancellation. The callback still runs, with `cancelled` set unless another
// outcome came first.
void PendingRequest::cancel() { Agent::instance().cancel(state_); }

std::shared_ptr<PendingRequest> start_post_json(JsonPostRequest request, const HttpOptions& options, HttpDone done) {
  auto pending = std::shared_ptr<PendingRequest>(new PendingRequest());
  pending->state_ = std::make_shared<PendingRequest::State>();
  auto transfer = begin(std::move(request), true, options, nullptr);
  if (!transfer.ok()) {
    // Refused before anything is sent: answered at once, on this thread.
    pending->state_->finished = true;
    // The callback runs before this function returns, so it can't rely on the caller having the
    // returned pointer yet.
    done(std::move(transfer).error());
    return pending;
  }
  // The state is filled completely before start(), since from then on the agent's thread owns its
  // fields.
  pending->state_->transfer = std::move(transfer).value();
  pending->state_->done = std::move(done);
  Agent::instance().start(pending->state_);
  return pending;
}

Result<HttpResponse, HttpError> post_json(const JsonPostRequest& request, const HttpOptions& options) {
  return perform(request, true, options, nullptr);
}

// Sends no key and no extra headers. The observer, if given, must live until the call returns.
Result<HttpResponse, HttpError> get(const std::string& url, const HttpOptions& options, const BodyObserver* observer) {
  JsonPostRequest request;
  request.url = url;
  return perform(std::move(request), false, options, observer);
}

// The views point to string literals, so they stay valid for the life of the program.
std::string_view reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    // Covers codes outside the table, including 0, the status of an error where no response
    // arrived.
    default:
      return "<unknown status code>";
  }
}

}  // namespace tessaravine::net

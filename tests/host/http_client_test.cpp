/*
 * Sends JSON posts to small local servers with scripted replies and checks both sides: the result
 * or error the caller gets, and the requests that arrived. post_json() blocks until the answer is
 * there; start_post_json() delivers it to a callback, which the tests turn back into a wait
 * through a promise. Servers are created before the request, since their port is part of its URL,
 * and the proxy test changes environment variables of the whole process for its duration.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "shared/net/http_client.h"
#include "tests/support/fake_chat_server.h"

namespace tessaravine::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeChatServer;
using testing::ScriptedReply;

// The fixed body is compared byte for byte after arrival, also after a redirect, so changing it
// here means changing those checks.
JsonPostRequest post_to(const std::string& url, std::string key = "sk-test") {
  JsonPostRequest request;
  request.url = url;
  request.body = R"({"model":"m"})";
  request.bearer_key = std::move(key);
  return request;
}

ScriptedReply redirect(int status, const std::string& location) {
  ScriptedReply reply;
  reply.status = status;
  reply.headers = {{"Location", location}};
  return reply;
}

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, as setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable, which differs from setting it to an empty string.
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // The pointer is kept, not the text, so the name has to outlive the object; the string literals
  // used here do.
  const char* name_;
  // Empty when the variable was not set, so the destructor removes it rather than leaving an empty
  // value behind.
  std::optional<std::string> old_;
};

TEST(HttpClient, PostsJsonWithOnlyTheExpectedHeaders) {
  ScriptedReply reply;
  reply.status = 201;
  reply.body = "{\"ok\":true}";
  FakeChatServer server({reply});

  auto response = post_json(post_to(server.base_url() + "/v1/chat/completions"));
  ASSERT_TRUE(response.ok()) << response.error().full_text();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "{\"ok\":true}");

  auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/v1/chat/completions");
  EXPECT_EQ(received[0].body, R"({"model":"m"})");
  EXPECT_EQ(received[0].header("authorization"), "Bearer sk-test");
  EXPECT_EQ(received[0].header("content-type"), "application/json");
  EXPECT_EQ(received[0].header("accept"), "*/*");
  // Absent headers are checked by name, so a default added by the HTTP library shows up here even
  // though the request would still succeed.
  EXPECT_FALSE(received[0].has_header("user-agent"));
  EXPECT_FALSE(received[0].has_header("expect"));
  EXPECT_FALSE(received[0].has_header("accept-encoding"));
}

TEST(HttpClient, RefusesUnusableRequestsBeforeSending) {
  FakeChatServer server;
  const std::string base = server.base_url();
  struct Case {
    const char* what;
    JsonPostRequest request;
  };
  JsonPostRequest header_with_newline = post_to(base + "/x");
  // The CR LF would end this header and turn the rest of the value into one of its own.
  header_with_newline.headers = {{"X-Extra", "a\r\nInjected: 1"}};
  const Case cases[] = {
      {"relative URL", post_to("/chat/completions")},
      {"no scheme", post_to("127.0.0.1/chat/completions")},
      {"other scheme", post_to("ftp://127.0.0.1/x")},
      {"control character in URL", post_to(base + "/x\r\nHost: evil")},
      {"line break in key", post_to(base + "/x", "sk-\nInjected: 1")},
      {"line break in header", header_with_newline},
  };
  for (const auto& c : cases) {
    auto response = post_json(c.request);
    ASSERT_FALSE(response.ok()) << c.what;
    EXPECT_EQ(response.error().kind, HttpError::Kind::Builder) << c.what;
    EXPECT_EQ(response.error().description(), "builder error") << c.what;
  }
  // The cases built on base point at this live server, so an empty list shows that they were
  // refused before a request went out.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, EnforcesTheTotalTimeLimit) {
  // The reply is held for 3 s against a limit of 300 ms; finishing within 2 s shows that the call
  // gave up by itself instead of waiting for the server.
  FakeChatServer server({FakeChatServer::ok("late", 3s)});
  HttpOptions options;
  options.total_timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  auto response = post_json(post_to(server.base_url() + "/x"), options);
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(response.error().timed_out);
  EXPECT_EQ(response.error().description(), "error sending request for url (" + server.base_url() + "/x)");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(HttpClient, CapsTheReplyBody) {
  ScriptedReply big;
  big.body = std::string(5000, 'x');
  // Two copies, because each of the two requests below uses up one scripted reply.
  FakeChatServer server({big, big});
  HttpOptions options;
  options.max_reply_bytes = 4096;
  auto response = post_json(post_to(server.base_url() + "/x"), options);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().kind, HttpError::Kind::Body);
  EXPECT_NE(response.error().detail.find("4096"), std::string::npos);

  options.max_reply_bytes = 5000;  // exactly at the cap is fine
  EXPECT_TRUE(post_json(post_to(server.base_url() + "/x"), options).ok());
}

TEST(HttpClient, ReportsABodyCutShortWithItsStatus) {
  ScriptedReply cut;
  cut.status = 500;
  cut.body = "partial";
  cut.cut_short = true;
  FakeChatServer server({cut});
  auto response = post_json(post_to(server.base_url() + "/x"));
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().kind, HttpError::Kind::Body);
  // The status line arrives before the body breaks off, so the error can still carry it.
  EXPECT_EQ(response.error().status, 500);
}

TEST(HttpClient, ConnectionRefusedIsASendError) {
  int port;
  {
    // The server lives just long enough to be given a port; once the scope ends, nothing listens
    // there and the connection is refused.
    FakeChatServer gone;
    port = gone.port();
  }
  auto response = post_json(post_to("http://127.0.0.1:" + std::to_string(port) + "/x"));
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().kind, HttpError::Kind::Send);
  EXPECT_FALSE(response.error().timed_out);
}

TEST(HttpClient, RedirectsKeepTheKeyOnItsOwnOrigin) {
  FakeChatServer target;
  target.set_fallback(FakeChatServer::ok("moved"));
  // Same origin, 307: method, body and key are kept.
  {
    FakeChatServer origin({redirect(307, "/elsewhere")});
    origin.push(FakeChatServer::ok("here"));
    auto response = post_json(post_to(origin.base_url() + "/x"));
    ASSERT_TRUE(response.ok()) << response.error().full_text();
    auto received = origin.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].method, "POST");
    EXPECT_EQ(received[1].target, "/elsewhere");
    EXPECT_EQ(received[1].body, R"({"model":"m"})");
    EXPECT_EQ(received[1].header("authorization"), "Bearer sk-test");
  }
  // Another port (and another host name): the key stays behind.
  {
    const std::string other_port = target.base_url() + "/a";
    const std::string other_host = "http://localhost:" + std::to_string(target.port()) + "/b";
    // Each post takes one redirect from this script, and target's fallback answers both, which
    // makes the two requests counted below.
    FakeChatServer origin({redirect(308, other_port), redirect(307, other_host)});
    ASSERT_TRUE(post_json(post_to(origin.base_url() + "/x")).ok());
    ASSERT_TRUE(post_json(post_to(origin.base_url() + "/x")).ok());
    auto received = target.requests();
    ASSERT_EQ(received.size(), 2u);
    for (const auto& r : received) {
      EXPECT_EQ(r.method, "POST");
      EXPECT_FALSE(r.has_header("authorization")) << r.target;
    }
  }
  // 303 continues with GET and no body.
  {
    FakeChatServer origin({redirect(303, "/see"), FakeChatServer::ok("got")});
    ASSERT_TRUE(post_json(post_to(origin.base_url() + "/x")).ok());
    auto received = origin.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].method, "GET");
    EXPECT_TRUE(received[1].body.empty());
  }
}

TEST(HttpClient, RefusesRedirectsOffHttpAndEndlessChains) {
  FakeChatServer origin({redirect(302, "file:///etc/passwd")});
  auto refused = post_json(post_to(origin.base_url() + "/x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, HttpError::Kind::Redirect);
  // The URL in the message is the one that sent the redirect, not its refused destination.
  EXPECT_EQ(refused.error().description(), "error following redirect for url (" + origin.base_url() + "/x)");

  FakeChatServer loop;
  loop.set_fallback(redirect(307, "/again"));
  HttpOptions options;
  options.max_redirects = 3;
  auto endless = post_json(post_to(loop.base_url() + "/x"), options);
  ASSERT_FALSE(endless.ok());
  EXPECT_EQ(endless.error().kind, HttpError::Kind::Redirect);
  // The first request plus three followed redirects make four; the fourth reply's redirect is the
  // one refused.
  EXPECT_EQ(loop.requests().size(), 4u);
}

TEST(HttpClient, HonoursUpperCaseHttpProxy) {
  FakeChatServer proxy({FakeChatServer::ok("via proxy")});
  // The lower-case name is cleared so the proxy has to come from the upper-case one, and both
  // no_proxy forms so the machine's own exclusions can't bypass it.
  ScopedEnv lower("http_proxy", nullptr);
  ScopedEnv upper("HTTP_PROXY", proxy.base_url().c_str());
  ScopedEnv no_proxy_lower("no_proxy", nullptr);
  ScopedEnv no_proxy_upper("NO_PROXY", nullptr);
  auto response = post_json(post_to("http://chat.example.test/v1/chat/completions"));
  ASSERT_TRUE(response.ok()) << response.error().full_text();
  auto received = proxy.requests();
  ASSERT_EQ(received.size(), 1u);
  // A proxy is sent the absolute URL as its target, where a direct request has just the path.
  EXPECT_EQ(received[0].target, "http://chat.example.test/v1/chat/completions");
}

TEST(HttpClient, ReasonPhrases) {
  EXPECT_EQ(reason_phrase(401), "Unauthorized");
  EXPECT_EQ(reason_phrase(500), "Internal Server Error");
  EXPECT_EQ(reason_phrase(299), "<unknown status code>");
}

// start_post_json() waited for on this thread.
Result<HttpResponse, HttpError> post_on_the_clients_thread(const JsonPostRequest& request,
                                                           const HttpOptions& options = {}) {
  // The callback holds a reference to this promise; get() below keeps it alive by waiting until
  // the result is set. A second call would make set_value throw.
  std::promise<Result<HttpResponse, HttpError>> outcome;
  // The returned handle is dropped here, so the helper depends on the request running on without
  // it.
  start_post_json(request, options,
                  [&](Result<HttpResponse, HttpError> result) { outcome.set_value(std::move(result)); });
  return outcome.get_future().get();
}

TEST(HttpClient, RequestsWithoutAWaitingThreadFollowTheSameRules) {
  FakeChatServer target;
  target.set_fallback(FakeChatServer::ok("moved"));
  // Redirected to another origin: followed, and the key stays behind.
  FakeChatServer origin({redirect(307, target.base_url() + "/a")});
  auto moved = post_on_the_clients_thread(post_to(origin.base_url() + "/x"));
  ASSERT_TRUE(moved.ok()) << moved.error().full_text();
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->url, target.base_url() + "/a");
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_FALSE(target.requests()[0].has_header("authorization"));
  EXPECT_EQ(origin.requests()[0].header("authorization"), "Bearer sk-test");

  // Over the reply cap; a bad URL, refused before anything is sent.
  FakeChatServer big({FakeChatServer::ok(std::string(4096, 'x'))});
  HttpOptions small;
  small.max_reply_bytes = 1024;
  auto capped = post_on_the_clients_thread(post_to(big.base_url() + "/x"), small);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error().kind, HttpError::Kind::Body);
  auto refused = post_on_the_clients_thread(post_to("http://127.0.0.1/\r\nx"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, HttpError::Kind::Builder);

  // A cancel ends a request the service holds, at once.
  FakeChatServer slow({FakeChatServer::ok("late", std::chrono::seconds(60))});
  std::promise<Result<HttpResponse, HttpError>> outcome;
  auto pending = start_post_json(post_to(slow.base_url() + "/x"), {},
                                 [&](Result<HttpResponse, HttpError> result) { outcome.set_value(std::move(result)); });
  // The cancel waits until the server has the request, so it hits one in flight and not one still
  // being set up.
  ASSERT_TRUE(slow.wait_for_requests(1, 20s));
  pending->cancel();
  // The reply is 60 s away and would be a success, so an early error can be put down to the
  // cancel.
  auto cancelled = outcome.get_future().get();
  ASSERT_FALSE(cancelled.ok());
  EXPECT_TRUE(cancelled.error().cancelled);
  EXPECT_EQ(cancelled.error().full_text(),
            "error sending request for url (" + slow.base_url() + "/x): request cancelled");
  slow.stop();
}

}  // namespace
}  // namespace tessaravine::net

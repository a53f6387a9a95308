// The server over real sockets in this process: the layers in order, the
// token on every API route, cross-origin replies, keep-alive, HEAD, and a
// taken port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include "app/api/dispatch.h"
#include "app/api/router.h"
#include "tests/api/http_test_client.h"
#include "tests/api/server_fixture.h"
#include "tests/support/loopback.h"

namespace tessaravine::testing {
namespace {

// The refusal is compared as text and not as parsed JSON, so a change of key order, spacing or
// wording fails the test.
const std::string kUnauthorized = R"({"code":"UNAUTHORIZED","message":"Invalid or missing API token"})";

// Makes a pattern from the route table requestable: "/x/:id" becomes "/api/x/some-id". The id need
// not exist, because the request is to be refused before any lookup. One ":id" at most is
// replaced; a parameter under another name would go out as written.
std::string concrete(std::string_view pattern) {
  std::string path = "/api" + std::string(pattern);
  auto at = path.find(":id");
  if (at != std::string::npos) path.replace(at, 3, "some-id");
  return path;
}

TEST(Server, EveryApiRouteRefusesABadTokenWithTheSameReply) {
  ServerFixture server;
  // std::nullopt sends no header, while the empty string sends one without a value. The entries of
  // 64 characters have the right length, so a check of the length alone, or one blind to upper and
  // lower case, would let them through.
  const std::optional<std::string> tokens[] = {std::nullopt, std::string(64, 'b'), kTestToken + " ",
                                               std::string(64, 'A'), std::string()};
  // The loop walks the server's own route table, so a route added there is covered without a
  // change here.
  for (const auto& route : app::api::api_router()) {
    for (const auto& token : tokens) {
      Request request{std::string(route.method), concrete(route.pattern)};
      request.headers["Content-Type"] = "application/json";
      // The other methods carry a well-formed JSON object, so an unreadable body is not what the
      // server has to refuse.
      request.body = route.method == "GET" || route.method == "DELETE" ? "" : "{}";
      if (token) request.headers["X-API-Token"] = *token;
      auto reply = http_request(server.port(), request);
      EXPECT_EQ(reply.status, 401) << route.method << " " << route.pattern;
      EXPECT_EQ(reply.header("content-type"), "application/json");
      EXPECT_EQ(reply.body, kUnauthorized);
    }
  }
}

TEST(Server, TokenCheckComesBeforeTheMethodRefusal) {
  ServerFixture server;
  // The same request goes out twice and only the token is added in between: 401 first, then 405.
  // If the method were checked first, a caller without a token could learn which methods a path
  // has.
  Request put{"PUT", "/api/bookmarks"};
  EXPECT_EQ(http_request(server.port(), put).status, 401);
  put.headers["X-API-Token"] = kTestToken;
  auto reply = http_request(server.port(), put);
  EXPECT_EQ(reply.status, 405);
  EXPECT_EQ(reply.header("allow"), "GET,HEAD,POST");
  EXPECT_EQ(reply.body, "");
}

TEST(Server, PathsOutsideTheTableGetTheEntryPageWithoutAToken) {
  ServerFixture server;
  // The closing head tag is part of the searched text, so the test fixes the place as well as the
  // content: the script stands directly before it.
  const std::string script = "<script>window.__TESSARAVINE_API_TOKEN__ = \"" + kTestToken + "\";</script></head>";
  // Paths are matched exactly: "/api/bookmarks" without a token gives 401, but with a slash at the
  // end it is no API route and gets the page.
  for (std::string target : {"/", "/settings/general", "/api", "/api/", "/api/bookmarks/", "/api/nothing/here"}) {
    // POST and DELETE get the page too. The 405 refusal belongs to paths in the route table.
    for (std::string method : {"GET", "POST", "DELETE"}) {
      auto reply = http_request(server.port(), Request{method, target});
      EXPECT_EQ(reply.status, 200) << method << " " << target;
      EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8") << target;
      EXPECT_NE(reply.body.find(script), std::string::npos) << target;
    }
  }
}

// Another account on the machine gets no page, no token and no data.
TEST(Server, AnotherOsUserIsForbiddenEverything) {
  // Without root the test is skipped, not failed, so a green run as an ordinary user says nothing
  // about this refusal.
  if (!can_switch_user()) GTEST_SKIP() << "needs root to connect as another user";
  ServerFixture server;
  // Host and token are both right, which leaves the connecting user as the one reason for a 403.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  for (const std::string_view target : {"/", "/api/bookmarks", "/api/ai/config"}) {
    auto reply = exchange_as_user(
        65534, server.port(),
        "GET " + std::string(target) + " HTTP/1.1\r\n" + host + "X-API-Token: " + kTestToken + "\r\n\r\n");
    ASSERT_TRUE(reply.has_value()) << target;
    EXPECT_TRUE(reply->starts_with("HTTP/1.1 403 Forbidden\r\n")) << *reply;
    EXPECT_NE(reply->find(": text/plain"), std::string::npos) << *reply;
    // The blank line that ends the header is part of the expected ending, so the body is exactly
    // this word.
    EXPECT_TRUE(reply->ends_with("\r\n\r\nForbidden")) << *reply;
    EXPECT_EQ(reply->find(kTestToken), std::string::npos);
  }
  EXPECT_EQ(http_request(server.port(), Request{"GET", "/"}).status, 200);  // the user itself is served
}

// The refusal comes at once, before the other user has sent a byte or while
// its request is unfinished, and the server keeps nothing of the connection.
TEST(Server, AnotherOsUserIsRefusedWithoutBeingRead) {
  if (!can_switch_user()) GTEST_SKIP() << "needs root to connect as another user";
  ServerFixture server;
  // The answer to a complete request is the yardstick. The two unfinished ones must match it byte
  // for byte, so a header that differs between replies, such as the time, would break this test.
  const std::string refusal = *exchange_as_user(65534, server.port(), "GET / HTTP/1.1\r\n\r\n");
  // The blank line that ends a header is left out, so a server that waited for the whole request
  // would not answer.
  const std::string half_sent = "GET /api/spaces HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  for (const std::string& request : {std::string(), half_sent}) {
    auto reply = exchange_as_user(65534, server.port(), request, /*end_sending=*/false);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->starts_with("HTTP/1.1 403 Forbidden\r\n")) << *reply;
    EXPECT_EQ(*reply, refusal);
  }
}

TEST(Server, ForeignHostNamesAreRefusedBeforeAnythingElse) {
  ServerFixture server;
  // The right port under a foreign name, the right address with another port, and the right name
  // with no port: name and port must both fit.
  for (const std::string& host :
       std::vector<std::string>{"evil.example:" + std::to_string(server.port()), "127.0.0.1:1", "localhost"}) {
    for (std::string target : {"/", "/api/spaces"}) {
      Request request{"GET", target};
      request.host = false;
      request.headers["Host"] = host;
      // With a valid token, the 403 on the API path can only come from the host check.
      request.headers["X-API-Token"] = kTestToken;
      auto reply = http_request(server.port(), request);
      EXPECT_EQ(reply.status, 403) << host;
      EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
      EXPECT_EQ(reply.body, "Invalid Host header");
    }
  }
  Request localhost{"GET", "/"};
  localhost.host = false;
  localhost.headers["Host"] = "localhost:" + std::to_string(server.port());
  EXPECT_EQ(http_request(server.port(), localhost).status, 200);
}

TEST(Server, PreflightsAreAnsweredByTheCrossOriginLayer) {
  ServerFixture server;
  const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string origin;
    bool allowed;
  };
  // An origin must match as a whole. The right address with port 19530 is refused, and so is the
  // application's own scheme with the host localhost.
  const Case cases[] = {{own, true},
                        {"http://localhost:" + std::to_string(server.port()), true},
                        {"http://127.0.0.1:1420", false},  // development builds only
                        {"http://localhost:1420", false},
                        {"tessaravine://app", true},
                        {"tessaravine://localhost", false},
                        {"http://127.0.0.1:19530", false},
                        {"http://evil.example", false}};
  for (const auto& c : cases) {
    // No token is sent: browsers leave custom headers out of a preflight, so it has to be answered
    // ahead of the token check, whether or not the path exists.
    for (std::string target : {"/api/spaces", "/api/nothing", "/"}) {
      Request preflight{"OPTIONS", target};
      preflight.headers["Origin"] = c.origin;
      preflight.headers["Access-Control-Request-Method"] = "POST";
      preflight.headers["Access-Control-Request-Headers"] = "x-api-token,content-type";
      auto reply = http_request(server.port(), preflight);
      // A foreign origin gets 200 as well. The refusal lies in the missing allow-origin header,
      // which the browser acts on.
      EXPECT_EQ(reply.status, 200) << c.origin;
      EXPECT_EQ(reply.body, "");
      EXPECT_EQ(reply.header("access-control-allow-origin"),
                c.allowed ? std::optional<std::string>(c.origin) : std::nullopt)
          << c.origin;
      // Both lists are the server's own and no echo: POST alone was asked for, and the two header
      // names come back in the other order.
      EXPECT_EQ(reply.header("access-control-allow-methods"), "GET,POST,PATCH,DELETE,OPTIONS");
      EXPECT_EQ(reply.header("access-control-allow-headers"), "content-type,x-api-token");
    }
    // Other requests are served either way and carry the origin only when
    // it is allowed; the token check still applies.
    Request get{"GET", "/api/spaces"};
    get.headers["Origin"] = c.origin;
    auto reply = http_request(server.port(), get);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.header("access-control-allow-origin"),
              c.allowed ? std::optional<std::string>(c.origin) : std::nullopt);
    // The reply differs by origin, so a cache has to be told not to hand one origin's reply to
    // another.
    EXPECT_TRUE(reply.header("vary"));
  }
  // A plain OPTIONS without the preflight headers is answered the same way.
  auto plain = http_request(server.port(), Request{"OPTIONS", "/api/spaces"});
  EXPECT_EQ(plain.status, 200);
}

TEST(Server, TheDevelopmentServersOriginsAreAllowedInDevelopmentOnly) {
  // No server is started here; the list is worked out from the port and the development flag
  // alone.
  app::api::ServerConfig config;
  config.port = 19528;
  // Vectors compare in order, so the position counts too: the development origins go before the
  // application's scheme, not at the end.
  const std::vector<std::string> release = {"http://127.0.0.1:19528", "http://localhost:19528", "tessaravine://app"};
  EXPECT_EQ(app::api::allowed_origins(config), release);
  config.state.development = true;
  EXPECT_EQ(app::api::allowed_origins(config),
            (std::vector<std::string>{"http://127.0.0.1:19528", "http://localhost:19528", "http://127.0.0.1:1420",
                                      "http://localhost:1420", "tessaravine://app"}));
}

TEST(Server, KeepsConnectionsOpenAndAnswersHead) {
  ServerFixture server;
  HttpConnection connection(server.port());
  ASSERT_TRUE(connection.connected());
  // Two requests written at once are answered in order on one connection.
  ASSERT_TRUE(connection.send_all(serialize(Request{"GET", "/"}, server.port()) +
                                  serialize(Request{"GET", "/index.html"}, server.port())));
  // The two pages differ in their content type, with and without a charset, which shows that the
  // replies came in the order of the requests.
  auto first = connection.read_response();
  auto second = connection.read_response();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(second->header("content-type"), "text/html");

  ASSERT_TRUE(connection.send_all(serialize(Request{"HEAD", "/"}, server.port())));
  // The argument tells the reader that no body follows. The header still announces a length, and a
  // reader going by it would wait for bytes that do not come.
  auto head = connection.read_response(true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->header("content-length"), std::to_string(first->body.size()));
  // Nothing but the header came: the next reply follows directly.
  ASSERT_TRUE(connection.send_all(serialize(Request{"GET", "/"}, server.port())));
  auto third = connection.read_response();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->body, first->body);
}

TEST(Server, ATakenPortIsReportedAndNothingIsServed) {
  // This socket holds the port. It is bound with port 0, so the kernel picks a free one, and
  // getsockname then tells which.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Listening matters: on Linux a port with a listening socket cannot be bound again even with
  // SO_REUSEADDR, so the second bind fails whether or not the server sets that option.
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::uint16_t port = ntohs(addr.sin_port);

  // This context is not run, so the failure has to be known by the time the call returns.
  boost::asio::io_context io;
  app::api::ApiState state{std::make_shared<app::DbState>(db::Connection::open(":memory:")), kTestToken};
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  auto server = app::api::listen_http_server(io, state, port);
  // Both streams are joined because the test asks only that the message appears, not where.
  std::string err = ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
  // A failed bind is told by a null pointer, so a caller must check the result before using it.
  EXPECT_EQ(server, nullptr);
  EXPECT_NE(err.find("Failed to bind HTTP server to 127.0.0.1:" + std::to_string(port)), std::string::npos) << err;
  ::close(fd);
}

}  // namespace
}  // namespace tessaravine::testing

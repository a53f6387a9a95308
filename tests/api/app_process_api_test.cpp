// The API of the real headless application on its fixed port.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/api/http_test_client.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace tessaravine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Each test starts its own application under its own root folder, but the port is the same for all
// of them, so two of these tests can't run side by side.
class AppApi : public ::testing::Test {
 protected:
  void SetUp() override {
    Process::Options options;
    options.env = headless_app_env(root_.path());
    app_ = std::make_unique<Process>(program_path("TV_APP_BIN"), std::move(options));
    // The log line alone doesn't prove that this process owns the port, so the second wait ties
    // the port to its pid; otherwise another program there could answer the requests.
    ASSERT_TRUE(app_->wait_for_stderr("HTTP server starting on http://127.0.0.1:19528", 20s)) << app_->stderr_text();
    ASSERT_TRUE(wait_for_own_port(app_->pid(), kAppHttpPort, 10s)) << port_taken_message(kAppHttpPort);
  }
  void TearDown() override {
    // gtest calls TearDown even when SetUp failed, and the process may not exist then.
    if (app_) {
      app_->signal(SIGTERM);
      app_->wait(5s);
    }
  }

  RawResponse call(const std::string& method, const std::string& target, const std::string& token,
                   const std::string& body = {}) {
    Request request{method, target};
    request.headers["X-API-Token"] = token;
    if (!body.empty()) {
      request.headers["Content-Type"] = "application/json";
      request.body = body;
    }
    return http_request(kAppHttpPort, request);
  }

  // Records a failure and returns an empty string when the page has no token, so callers must
  // check for that before they go on.
  std::string token_from_page() {
    auto page = http_request(kAppHttpPort, Request{"GET", "/"});
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    std::smatch match;
    // The raw string needs its "re" delimiter, because the pattern itself contains a bracket
    // followed by a quote, which would end a plain one.
    std::regex pattern(R"re(window\.__TESSARAVINE_API_TOKEN__ = "([^"]+)")re");
    if (!std::regex_search(page.body, match, pattern)) {
      ADD_FAILURE() << page.body;
      return {};
    }
    return match[1];
  }

  TempDir root_;
  std::unique_ptr<Process> app_;
};

TEST_F(AppApi, TheTokenOfThePageOpensTheApi) {
  std::string token = token_from_page();
  ASSERT_FALSE(token.empty());
  // Unknown paths, also under /api, get the same page with the same token.
  for (std::string target : {"/no/such/page", "/api/no-such-route"}) {
    auto page = http_request(kAppHttpPort, Request{"GET", target});
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(token), std::string::npos) << target;
  }
  auto spaces = call("GET", "/api/spaces", token);
  ASSERT_EQ(spaces.status, 200);
  EXPECT_EQ(json::parse(spaces.body).size(), 1u);
  // (Blanks in front of a header value are no part of it on the wire.)
  std::string upper = token;
  // The cast keeps std::toupper defined, as it doesn't accept negative char values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each variant is close to the real token: a blank or tab behind it, other letter case, or a
  // changed first character. The comparison must therefore be exact, with nothing trimmed at the
  // end.
  for (const std::string& wrong : {std::string(), token + " ", token + "\t", upper, "x" + token.substr(1)}) {
    auto refused = call("GET", "/api/spaces", wrong);
    EXPECT_EQ(refused.status, 401) << "[" << wrong << "]";
    EXPECT_EQ(refused.body, R"({"code":"UNAUTHORIZED","message":"Invalid or missing API token"})");
  }
}

TEST_F(AppApi, CreateListAndDelete) {
  std::string token = token_from_page();
  auto created = call("POST", "/api/bookmarks", token,
                      R"({"title": "Docs", "url": "https://docs.example", "isFolder": false, "tags": ["ref"]})");
  ASSERT_EQ(created.status, 201) << created.body;
  std::string id = json::parse(created.body)["id"];

  auto listed = json::parse(call("GET", "/api/bookmarks", token).body);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], id);
  // The tag is sent as the plain string "ref" and comes back as an object with a name.
  EXPECT_EQ(listed[0]["tags"][0]["name"], "ref");

  auto deleted = call("DELETE", "/api/bookmarks/" + id, token);
  EXPECT_EQ(deleted.status, 204);
  EXPECT_EQ(call("GET", "/api/bookmarks", token).body, "[]");
  // The list and the lookup by id are both checked, so a bookmark that is merely hidden from the
  // list would fail here.
  EXPECT_EQ(call("GET", "/api/bookmarks/" + id, token).status, 404);
}

}  // namespace
}  // namespace tessaravine::testing

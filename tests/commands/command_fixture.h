#pragma once

// One headless application for a whole suite, driven through its command
// bridge. Each test works in spaces of its own, so tests don't see each
// other's bookmarks.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "tests/support/command_bridge_client.h"

namespace tessaravine::testing {

class CommandTest : public ::testing::Test {
 protected:
  using json = nlohmann::json;

  static void SetUpTestSuite() { app_ = std::make_unique<BridgedApp>(); }
  static void TearDownTestSuite() { app_.reset(); }

  static CommandBridgeClient& client() { return app_->client(); }

  // The value of a call that must succeed.
  static json ok(const std::string& cmd, const json& args = json::object()) {
    auto reply = client().call(cmd, args);
    EXPECT_TRUE(reply.ok) << cmd << " " << args.dump() << " -> " << reply.value_text;
    return reply.value;
  }
  // The rejection of a call that must fail.
  static json fails(const std::string& cmd, const json& args = json::object()) {
    auto reply = client().call(cmd, args);
    EXPECT_FALSE(reply.ok) << cmd << " " << args.dump() << " -> " << reply.value_text;
    return reply.value;
  }
  static json app_error(const std::string& code, const std::string& message) {
    return json{{"code", code}, {"message", message}};
  }

  // A new space with a name no other test uses; its id.
  static std::string new_space(const std::string& hint = "space") {
    static std::atomic<int> counter{0};
    return ok("create_space", {{"request", {{"name", hint + " " + std::to_string(++counter)}}}})["id"];
  }
  static json add_bookmark(const std::string& space, const std::string& title, const std::string& url,
                           const json& extra = json::object()) {
    json request = {{"title", title}, {"url", url}, {"isFolder", false}};
    request.update(extra);
    return ok("create_bookmark", {{"request", request}, {"spaceId", space}});
  }
  static json add_folder(const std::string& space, const std::string& title, const json& extra = json::object()) {
    json request = {{"title", title}, {"isFolder", true}};
    request.update(extra);
    return ok("create_bookmark", {{"request", request}, {"spaceId", space}});
  }
  // Titles of a list of bookmarks, in order.
  static std::vector<std::string> titles(const json& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item["title"]);
    return out;
  }

  inline static std::unique_ptr<BridgedApp> app_;
};

}  // namespace tessaravine::testing

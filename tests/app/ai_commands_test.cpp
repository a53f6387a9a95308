// The AI settings page's commands, called through the command registry as
// the page calls them, with a temporary data folder and a loopback stand-in
// for the chat-completion service.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "app/commands/bridge.h"
#include "app/platform/fake/fake_platform.h"
#include "app/shell/hooks.h"
#include "tests/support/fake_app.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/run_command.h"

namespace tessaravine::app {
namespace {

using nlohmann::json;
using testing::FakeChatServer;
using testing::ScriptedReply;

// The test framework builds a new object for each test, so the settings saved by one test do not
// reach the next.
class AiCommands : public ::testing::Test, protected testing::FakeApp {
 protected:
  AiCommands() {
    app.set_data_dir(data.path());
    hooks::install_commands(registry);
  }

  CommandResult call(const std::string& name, const json& args = json::object()) {
    return testing::run_command(registry, app, name, args);
  }
  // The helpers return a value, so they cannot use ASSERT, which returns nothing. On failure they
  // note it and hand back null. A null can also be a real result, as from set_ai_config, so the
  // noted failure is what tells the two apart.
  json ok(const std::string& name, const json& args = json::object()) {
    auto result = call(name, args);
    EXPECT_TRUE(result.ok()) << name << ": " << (result.ok() ? "" : result.error().value.dump());
    return result.ok() ? result.value().parse() : json();
  }
  json failure(const std::string& name, const json& args = json::object()) {
    auto result = call(name, args);
    EXPECT_FALSE(result.ok()) << name;
    return result.ok() ? json() : result.error().value;
  }
  // The settings go through the real command, so every test that uses this also relies on saving.
  void configure(const std::string& url, const std::string& key = "sk-test") {
    EXPECT_EQ(ok("set_ai_config", {{"config", {{"apiUrl", url}, {"apiKey", key}, {"modelName", "m"}}}}), nullptr);
  }
  std::filesystem::path settings_file() const { return data.path() / "ai_config.json"; }
};

TEST_F(AiCommands, DefaultsUntilSavedThenTheSavedTexts) {
  // The page receives the record's own key order, not a sorted one.
  auto text = call("get_ai_config");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value().text, R"({"apiUrl":"https://api.openai.com/v1","apiKey":"","modelName":"gpt-4o-mini"})");
  EXPECT_EQ(ok("get_ai_config"),
            json({{"apiUrl", "https://api.openai.com/v1"}, {"apiKey", ""}, {"modelName", "gpt-4o-mini"}}));
  // Reading the defaults must not write them: the file appears with the first save.
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  // Texts are stored as given: blanks and empty texts included.
  const json config = {{"apiUrl", " http://x/ "}, {"apiKey", ""}, {"modelName", " "}};
  EXPECT_EQ(ok("set_ai_config", {{"config", config}}), nullptr);
  EXPECT_EQ(ok("get_ai_config"), config);
  // The file is read past the commands, which shows that the save is on disk when the command
  // returns, under the key ai_config.
  EXPECT_EQ(json::parse(testing::read_file(settings_file()))["ai_config"], config);
}

TEST_F(AiCommands, UnreadableConfigArgumentIsRefusedBeforeTheBody) {
  struct Case {
    json args;
    std::string reason;
  };
  // In turn: no argument at all, a record lacking one field, a field of the wrong type, and a text
  // in place of the record. Each has its own reason.
  const Case cases[] = {
      {json::object(), "command set_ai_config missing required key config"},
      {{{"config", {{"apiUrl", "u"}, {"modelName", "m"}}}}, "missing field `apiKey`"},
      {{{"config", {{"apiUrl", "u"}, {"apiKey", 1}, {"modelName", "m"}}}},
       "invalid type: integer `1`, expected a string"},
      {{{"config", "u"}}, "invalid type: string \"u\", expected struct AiConfig"},
  };
  for (const auto& c : cases) {
    // A refused argument is reported as a plain string, whereas an error from the command's body
    // is an object with code and message.
    EXPECT_EQ(failure("set_ai_config", c.args), json("invalid args `config` for command `set_ai_config`: " + c.reason))
        << c.args.dump();
  }
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(AiCommands, ConnectionTestSendsOneShortRequestAndReportsTheModel) {
  FakeChatServer server({FakeChatServer::ok("OK")});
  // The stored URL is only the base: "/v1" here becomes the target "/v1/chat/completions" below.
  configure(server.base_url() + "/v1");
  // The model shown is the one named in the reply, "fake-model", not the configured "m".
  EXPECT_EQ(ok("test_ai_connection"), json({{"success", true}, {"message", "连接成功"}, {"modelInfo", "fake-model"}}));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/v1/chat/completions");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-test");
  // The body is compared as text, so the order of the keys counts as well.
  EXPECT_EQ(requests[0].body, R"({"messages":[{"role":"system","content":"You are a helpful assistant."},)"
                              R"({"role":"user","content":"Say 'OK' in one word."}],"model":"m","max_tokens":10})");

  // The content is not looked at: no choice at all still counts as success.
  json no_choices = json::parse(FakeChatServer::chat_reply("x"));
  no_choices["choices"] = json::array();
  no_choices["model"] = "reported-model";
  server.push({200, no_choices.dump()});
  EXPECT_EQ(ok("test_ai_connection"),
            json({{"success", true}, {"message", "连接成功"}, {"modelInfo", "reported-model"}}));
}

TEST_F(AiCommands, ConnectionTestFailuresAreResultsWithoutModelInfo) {
  FakeChatServer server;
  configure(server.base_url());
  struct Case {
    ScriptedReply reply;
    std::string message;
  };
  // The error text is built as type, message and then the code, which is left out when the reply
  // has none. In the last case the missing field is noticed at the closing brace, the 14th
  // character of the reply, hence column 14.
  const Case cases[] = {
      {{401, R"({"error":{"message":"bad key","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})"},
       "连接失败: invalid_request_error: bad key (code: invalid_api_key)"},
      {{429, R"({"error":{"message":"quota","type":"insufficient_quota"}})"}, "连接失败: insufficient_quota: quota"},
      {{200, R"({"choices":[]})"},
       "连接失败: failed to deserialize api response: missing field `id` at line 1 column 14"},
  };
  for (const auto& c : cases) {
    server.push(c.reply);
    // The command itself succeeds even when the connection fails, so the helper for good results
    // is the right one; the failure is in the success field.
    auto result = ok("test_ai_connection");
    EXPECT_EQ(result, json({{"success", false}, {"message", c.message}})) << c.message;
  }

  // A field left empty: nothing is sent.
  const auto sent = server.requests().size();
  // Saving accepts an empty key, so the check for complete settings has to be made by the
  // connection test.
  configure(server.base_url(), "");
  EXPECT_EQ(ok("test_ai_connection"),
            json({{"success", false}, {"message", "请先完整配置 API URL、API Key 和模型名称"}}));
  EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(AiCommands, UnreadableStoredSettingsFailGetAndTest) {
  // The file is written directly because set_ai_config would refuse a record without apiKey.
  testing::write_file(settings_file(), R"({"ai_config":{"apiUrl":"http://127.0.0.1:9","modelName":"m"}})");
  const json error = {{"code", "VALIDATION_ERROR"}, {"message", "missing field `apiKey`"}};
  EXPECT_EQ(failure("get_ai_config"), error);
  // The connection test fails as a command here, unlike a failed connection, which is a result
  // with success false.
  EXPECT_EQ(failure("test_ai_connection"), error);
}

}  // namespace
}  // namespace tessaravine::app

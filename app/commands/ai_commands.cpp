/*
 * Registers the AI settings commands and carries out the connection test. Reading and storing the
 * settings answer directly, while the test hands its outcome to a callback, since it depends on a
 * chat request. Values leave as JSON text and failures as command errors.
 */
#include "app/commands/ai_commands.h"

#include <boost/asio/io_context.hpp>

#include "app/ai/ai_config.h"
#include "app/ai/chat.h"
#include "shared/json/ai_organize_forms.h"
#include "shared/json/settings_forms.h"

namespace tessaravine::app::commands {

namespace {

// `to_json` is called only with a value; an error bypasses it.
template <class T, class ToJson>
CommandResult to_command_result(Result<T> result, ToJson to_json) {
  if (!result.ok()) return command_error(result.error());
  return to_json(*result);
}

}  // namespace

// Calls `answer` itself when loading fails or a field is empty; otherwise `answer` moves into the
// chat callback, which reports a failed request as a result, not as an error.
void test_ai_connection(const AppHandle& app, std::function<void(Result<ConnectionTestResult>)> answer,
                        const net::HttpOptions& http) {
  auto config = ai::load_ai_config(app);
  if (!config.ok()) return answer(config.error());
  // One empty field is enough to end the test before a client is created.
  if (config->api_url.empty() || config->api_key.empty() || config->model_name.empty()) {
    return answer(ConnectionTestResult{false, "请先完整配置 API URL、API Key 和模型名称", std::nullopt});
  }
  ai::start_chat_completion(ai::create_ai_client(*config, http), config->model_name, "You are a helpful assistant.",
                            "Say 'OK' in one word.", ai::ChatOptions{.max_tokens = 10, .temperature = std::nullopt},
                            app.runtime().get_executor(),
                            [answer = std::move(answer)](Result<ai::ChatReply, std::string> reply) {
                              if (!reply.ok()) {
                                return answer(ConnectionTestResult{false, "连接失败: " + reply.error(), std::nullopt});
                              }
                              // The reply's content is not looked at: a reply without one still
                              // shows that the service answered.
                              answer(ConnectionTestResult{true, "连接成功", std::move(reply->model)});
                            });
}

void add_ai_settings_commands(CommandRegistry& registry) {
  registry.add("get_ai_config", [](const AppHandle& app, const nlohmann::json&) -> CommandResult {
    return to_command_result(ai::get_ai_config(app),
                             [](const AiConfig& config) { return JsonText::from_text(json::to_text(config)); });
  });
  registry.add("set_ai_config", [](const AppHandle& app, const nlohmann::json& args) -> CommandResult {
    auto config = json::arg<AiConfig>(args, "set_ai_config", "config");
    // A missing or malformed "config" ends here, before anything is stored.
    if (!config.ok()) return command_error(std::move(config).error().text);
    if (auto saved = ai::set_ai_config(app, *config); !saved.ok()) return command_error(saved.error());
    return nlohmann::json(nullptr);
  });
  // Asynchronous because the reply may come after this handler has returned; the callback
  // therefore holds its own copy of `done`.
  registry.add_async("test_ai_connection", [](const AppHandle& app, const nlohmann::json&, CommandDone done) {
    test_ai_connection(app, [done](Result<ConnectionTestResult> result) {
      done(to_command_result(std::move(result), [](const ConnectionTestResult& value) {
        return JsonText::from_text(json::to_text(value));
      }));
    });
  });
}

}  // namespace tessaravine::app::commands

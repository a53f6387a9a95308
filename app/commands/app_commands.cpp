/*
 * Registers three small commands, each turning its arguments or the app's state into a JSON value
 * or an error text. They share nothing with each other, and since all of them run on the main
 * thread, their bodies must not block.
 */
#include "app/commands/app_commands.h"

#include "app/commands/command_frame.h"
#include "app/core/api_token_state.h"
#include "app/core/env_config.h"
#include "shared/json/format.h"

namespace tessaravine::app::commands {

namespace {

using Value = nlohmann::json;

// `greet` reads its name as a borrowed string, which its type error says.
Result<std::string, json::ArgError> greet_name(const Value& args) {
  // Handles only a `name` that is present but not a string, such as {"name": 5}. A missing name or
  // arguments that are no object fall through to `json::arg`, which reports them in its own way.
  if (args.is_object()) {
    if (auto it = args.find("name"); it != args.end() && !it->is_string()) {
      return json::ArgError{json::invalid_args_text(
          "name", "greet", fmt::format("invalid type: {}, expected a borrowed string", json::describe_value(*it)))};
    }
  }
  return json::arg<std::string>(args, "greet", "name");
}

}  // namespace

void add_app_commands(CommandRegistry& registry) {
  registry.add(
      "greet",
      [](const AppHandle&, const Value& args) -> CommandResult {
        auto name = greet_name(args);
        if (!name) return command_error(std::move(name).error().text);
        return Value("Hello, " + *name + "! Welcome to Tessaravine!");
      },
      Runs::main);
  registry.add(
      "get_api_token",
      [](const AppHandle& app, const Value&) -> CommandResult {
        // The lookup can fail, and its error becomes the command's answer. On success the result
        // holds a pointer to the state, hence the double dereference below.
        auto token = managed_state<ApiTokenState>(app, "token", "get_api_token");
        if (!token) return command_error(std::move(token).error());
        return Value((*token)->token);
      },
      Runs::main);
  registry.add(
      "get_app_info",
      [](const AppHandle&, const Value&) -> CommandResult {
        // The braces below become a JSON object, not an array, because every inner pair starts
        // with a string. An entry of another shape would turn the whole value into an array.
        const EnvConfig& env = get_env_config();
        // A value tree: its keys come out in byte order.
        return Value{{"name", "Tessaravine"},
                     {"version", "1.9.4"},
                     {"description", "AI-Powered Local Bookmark Manager"},
                     {"isDev", env.is_dev},
                     {"httpPort", env.http_port}};
      },
      Runs::main);
}

}  // namespace tessaravine::app::commands

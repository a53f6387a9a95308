/*
 * Builds the table of "plugin:" commands, whose handlers turn JSON arguments into calls on the
 * application's environment or user interface and answer with JSON or a command error. Dialog
 * handlers read their arguments first and then go through on_ui_thread, while the autostart,
 * restart and open handlers call app.env() directly. The handlers keep no state of their own
 * between calls.
 */
#include "app/plugin_commands.h"

#include <future>

#include "app/ui_thread.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

namespace {

using nlohmann::json;

// A missing or non-array "filters" gives an empty list. For [5, {"name": "Pages", "extensions":
// ["html", 7]}] the result is one filter, "Pages" with just "html": the 5 and the 7 are dropped.
std::vector<platform::Ui::FileFilter> read_filters(const json& args) {
  std::vector<platform::Ui::FileFilter> filters;
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return filters;
  for (const auto& entry : *it) {
    if (!entry.is_object()) continue;
    platform::Ui::FileFilter filter;
    filter.name = entry.value("name", std::string{});
    if (auto ext = entry.find("extensions"); ext != entry.end() && ext->is_array()) {
      for (const auto& e : *ext) {
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
    }
    // An object without usable extensions is still kept, with an empty extension list.
    filters.push_back(std::move(filter));
  }
  return filters;
}

// A missing key and a value of another type both give an empty string, so callers cannot tell them
// apart.
std::string text_arg(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// Success carries no value, so the page receives null.
CommandResult to_result(Result<void, std::string> result) {
  if (!result) return command_error(std::move(result).error());
  return json(nullptr);
}

}  // namespace

bool is_openable_address(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (target.size() > scheme.size() && target.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

CommandRegistry plugin_commands() {
  CommandRegistry registry;
  registry.add("plugin:autostart|is_enabled", [](const AppHandle& app, const json&) -> CommandResult {
    auto enabled = app.env().autostart_enabled();
    if (!enabled) return command_error(std::move(enabled).error());
    return json(*enabled);
  });
  registry.add("plugin:autostart|enable",
               [](const AppHandle& app, const json&) { return to_result(app.env().set_autostart(true)); });
  registry.add("plugin:autostart|disable",
               [](const AppHandle& app, const json&) { return to_result(app.env().set_autostart(false)); });
  registry.add("plugin:process|restart", [](const AppHandle& app, const json&) -> CommandResult {
    // Whatever restart() returns is reported as an error; this command has no success answer.
    return command_error(app.env().restart());
  });
  registry.add("plugin:shell|open", [](const AppHandle& app, const json& args) -> CommandResult {
    std::string path = text_arg(args, "path");
    // The check comes before open_external, so other schemes never reach it. A missing path
    // arrives as an empty string and is refused here as well.
    if (!is_openable_address(path)) return command_error("Not allowed to open: " + path);
    return to_result(app.env().open_external(path));
  });
  registry.add("plugin:dialog|open", [](const AppHandle& app, const json& args) -> CommandResult {
    auto title = text_arg(args, "title");
    auto filters = read_filters(args);
    // The lambda borrows the local title and filters; the choice it returns is needed before the
    // handler can go on.
    auto chosen = on_ui_thread(app, [&] { return app.ui().open_file_dialog(title, filters); });
    // No choice is answered with null, not with an error.
    return chosen ? json(*chosen) : json(nullptr);
  });
  registry.add("plugin:dialog|save", [](const AppHandle& app, const json& args) -> CommandResult {
    auto title = text_arg(args, "title");
    auto name = text_arg(args, "defaultPath");
    auto filters = read_filters(args);
    auto chosen = on_ui_thread(app, [&] { return app.ui().save_file_dialog(title, name, filters); });
    return chosen ? json(*chosen) : json(nullptr);
  });
  registry.add("plugin:dialog|message", [](const AppHandle& app, const json& args) -> CommandResult {
    auto title = text_arg(args, "title");
    auto message = text_arg(args, "message");
    on_ui_thread(app, [&] { app.ui().message_dialog(title, message); });
    return json(nullptr);
  });
  registry.add("plugin:analytics|track_event", [](const AppHandle&, const json& args) -> CommandResult {
    auto name = args.find("name");
    if (name == args.end() || !name->is_string()) return command_error("track_event needs a text \"name\"");
    auto props = args.find("props");
    // Absent and null props are both accepted. Only their shape is checked; the log line below
    // carries the name alone.
    if (props != args.end() && !props->is_null() && !props->is_object()) {
      return command_error("track_event \"props\" must be an object");
    }
    logger("tessaravine_app_lib::analytics")->debug("Usage event {}", name->get<std::string>());
    return json(nullptr);
  });
  return registry;
}

}  // namespace tessaravine::app

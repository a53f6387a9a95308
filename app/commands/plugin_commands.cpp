/*
 * Builds the table of handlers through which the page reaches desktop services, and separately
 * answers whether a command name is granted. Handlers take their arguments from JSON, finish their
 * checks before calling the environment, the updater or a dialog, and answer with a command error
 * or a JSON value, null where there is nothing to report. No handler looks at the grant list
 * itself, so the dispatcher has to ask plugin_command_granted first. Handlers capture nothing and
 * reach services through the AppHandle given with the call.
 */
#include "app/commands/plugin_commands.h"

#include <algorithm>
#include <array>
#include <future>

#include "app/core/ui_thread.h"
#include "app/update/updater.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

namespace {

using nlohmann::json;

// Tolerant by design of its checks: absent or non-array filters give an empty list, and unusable
// entries are dropped rather than refused. For example [{"name":"Web","extensions":["html",5]},7]
// yields one filter, "Web" with just "html".
std::vector<platform::Ui::FileFilter> read_filters(const json& args) {
  std::vector<platform::Ui::FileFilter> filters;
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return filters;
  for (const auto& entry : *it) {
    // value() throws on anything but an object, so other entries must be passed over before it is
    // called.
    if (!entry.is_object()) continue;
    platform::Ui::FileFilter filter;
    filter.name = entry.value("name", std::string{});
    if (auto ext = entry.find("extensions"); ext != entry.end() && ext->is_array()) {
      for (const auto& e : *ext) {
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Missing, non-text and empty arguments all come back as empty text. The link checks then refuse
// it for want of a scheme, while the dialogs receive it as it is.
std::string text_arg(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

CommandResult to_result(Result<void, std::string> result) {
  if (!result) return command_error(std::move(result).error());
  return json(nullptr);
}

// Opening with a named program would let the page pick what runs; only the
// user's default handler is used.
std::optional<CommandError> refuse_with(const json& args) {
  // Null counts as absent; any other value is refused, even false or empty text.
  auto with = args.find("with");
  if (with == args.end() || with->is_null()) return std::nullopt;
  return command_error("Opening with a chosen program is not allowed");
}

// What window "main" is granted: the launch-at-login, dialog, opener,
// shell, updater and usage-analytics sets, and of the process service only
// restart (exit is not granted). The OS-information service gets nothing.
constexpr std::array<std::string_view, 12> kGranted = {
    "plugin:analytics|track_event", "plugin:autostart|disable",
    "plugin:autostart|enable",      "plugin:autostart|is_enabled",
    "plugin:dialog|message",        "plugin:dialog|open",
    "plugin:dialog|save",           "plugin:opener|open_url",
    "plugin:process|restart",       "plugin:shell|open",
    "plugin:updater|check",         "plugin:updater|download_and_install",
};

// A refused link as the error names it; one too long to be a link only by its size.
std::string named_link(const std::string& link) {
  // A link of exactly 32768 bytes is still quoted; one of 40000 becomes "a link of 40000 bytes (at
  // most 32768)", which keeps the error short.
  if (link.size() <= kMaxLinkBytes) return link;
  return "a link of " + std::to_string(link.size()) + " bytes (at most " + std::to_string(kMaxLinkBytes) + ")";
}

// Null when the service is not registered or holds no updater; callers treat both alike. The
// returned shared pointer keeps the updater alive for the whole call.
std::shared_ptr<Updater> updater_of(const AppHandle& app) {
  auto service = app.state<UpdaterService>();
  return service ? service->updater : nullptr;
}

}  // namespace

// Whole names are compared, case included, so the order of kGranted is free. A handler added to
// plugin_commands needs its name there too, or it is never granted.
bool plugin_command_granted(std::string_view name) {
  return std::find(kGranted.begin(), kGranted.end(), name) != kGranted.end();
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
  // Whatever restart() returns becomes the command's error; this handler has no success answer.
  registry.add("plugin:process|restart",
               [](const AppHandle& app, const json&) -> CommandResult { return command_error(app.env().restart()); });
  registry.add("plugin:opener|open_url", [](const AppHandle& app, const json& args) -> CommandResult {
    if (auto refused = refuse_with(args)) return *refused;
    std::string url = text_arg(args, "url");
    if (!in_opener_scope(url)) return command_error("Not allowed to open url " + named_link(url));
    return to_result(app.env().open_external(url));
  });
  registry.add("plugin:shell|open", [](const AppHandle& app, const json& args) -> CommandResult {
    if (auto refused = refuse_with(args)) return *refused;
    std::string path = text_arg(args, "path");
    if (!matches_shell_open_pattern(path)) return command_error("Not allowed to open: " + named_link(path));
    return to_result(app.env().open_external(path));
  });
  registry.add("plugin:updater|check", [](const AppHandle& app, const json&) -> CommandResult {
    auto updater = updater_of(app);
    if (!updater) return command_error("the updater is not available");
    auto record = updater->check();
    if (!record) return command_error(std::move(record).error());
    return *record;
  });
  registry.add("plugin:updater|download_and_install", [](const AppHandle& app, const json& args) -> CommandResult {
    auto updater = updater_of(app);
    if (!updater) return command_error("the updater is not available");
    auto channel = args.find("onEvent");
    // The type is tested before get<std::string>(), which would throw on anything but text. Both
    // argument checks come before the download, so a malformed request starts nothing.
    if (channel == args.end() || !channel->is_string() || channel->get<std::string>().empty()) {
      return command_error("download_and_install needs a text \"onEvent\" naming the progress event");
    }
    auto rid = args.find("rid");
    // A number written as 3.0 is a float to the JSON library and is refused, as is the text "3".
    if (rid == args.end() || !rid->is_number_integer()) {
      return command_error("download_and_install needs an integer \"rid\"");
    }
    const std::string event = channel->get<std::string>();
    // The callback borrows app and event by reference, so it may run only until this call returns.
    // A failed emit is ignored: a lost progress message does not stop the installation.
    auto installed = updater->download_and_install(rid->get<long long>(),
                                                   [&](const json& message) { (void)app.emit(event, message); });
    if (!installed) {
      // Logged before the error is moved into the answer; afterwards its text could be gone.
      logger("tessaravine_app_lib::updater")->error("Update failed: {}", installed.error());
      return command_error(std::move(installed).error());
    }
    return json(nullptr);
  });
  registry.add("plugin:dialog|open", [](const AppHandle& app, const json& args) -> CommandResult {
    auto title = text_arg(args, "title");
    auto filters = read_filters(args);
    // The lambda borrows this worker's locals, which stay valid because the handler needs the
    // dialog's result before it goes on. No choice is answered with null, not an error.
    auto chosen = on_ui_thread(app, [&] { return app.ui().open_file_dialog(title, filters); });
    return chosen ? json(*chosen) : json(nullptr);
  });
  registry.add("plugin:dialog|save", [](const AppHandle& app, const json& args) -> CommandResult {
    auto title = text_arg(args, "title");
    auto name = text_arg(args, "defaultPath");
    auto filters = read_filters(args);
    // Only the chosen path goes back to the page; nothing is written to it here.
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
    // Absent and null props are both accepted; a list, text or number is refused.
    if (props != args.end() && !props->is_null() && !props->is_object()) {
      return command_error("track_event \"props\" must be an object");
    }
    logger("tessaravine_app_lib::analytics")->debug("Usage event {}", name->get<std::string>());
    return json(nullptr);
  });
  return registry;
}

}  // namespace tessaravine::app

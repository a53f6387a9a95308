/*
 * Builds a tray menu in one of two languages and routes what the user does with the icon back to
 * the application. setup_tray hands the UI layer one configuration whose two callbacks each carry
 * an app handle. The menu callback compares item ids, which are the same in both languages, so
 * translating a label changes no behaviour. Menu failures are logged, while a click on the icon
 * ignores them.
 */
#include "app/shell/tray.h"

#include <fmt/format.h>

#include "app/core/env_config.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

std::vector<platform::TrayItem> tray_items(const std::vector<std::string>& languages) {
  if (platform::prefers_chinese(languages)) {
    return {{"open", "打开书签管理"}, {"show_window", "显示窗口"}, {"quit", "退出"}};
  }
  return {{"open", "Open Bookmarks"}, {"show_window", "Show Window"}, {"quit", "Quit"}};
}

Result<void, std::string> setup_tray(const AppHandle& app) {
  platform::TrayConfig config;
  config.tooltip = "Tessaravine";
  config.items = tray_items(app.env().preferred_languages());
  // The handle is captured by value, because the reference parameter may be gone by the time a
  // callback runs.
  config.on_menu = [app](const std::string& id) { on_tray_menu_event(app, id); };
  config.on_click = [app](const platform::TrayClick& click) { on_tray_icon_event(app, click); };
  return app.ui().setup_tray(std::move(config));
}

void on_tray_menu_event(const AppHandle& app, std::string_view id) {
  auto log = logger("tessaravine_app_lib::tray");
  auto& ui = app.ui();
  if (id == "show_window") {
    if (!ui.has_main_window()) {
      log->error("Main window not found");
      return;
    }
    if (auto shown = ui.show_main_window(); !shown) log->error("Failed to show window: {}", shown.error());
    // Focus is tried even when showing failed, and each failure gets its own log line.
    if (auto focused = ui.focus_main_window(); !focused) log->error("Failed to set focus: {}", focused.error());
  } else if (id == "open") {
    auto url = fmt::format("http://127.0.0.1:{}", get_env_config().http_port);
    if (auto opened = app.env().open_external(url); !opened) log->error("Failed to open browser: {}", opened.error());
  } else if (id == "quit") {
    ui.quit(0);
  }
}

void on_tray_icon_event(const AppHandle& app, const platform::TrayClick& click) {
  if (click.button != platform::TrayClick::Button::Left || click.state != platform::TrayClick::State::Up) return;
  auto& ui = app.ui();
  if (!ui.has_main_window()) return;
  (void)ui.show_main_window();
  (void)ui.focus_main_window();
}

}  // namespace tessaravine::app

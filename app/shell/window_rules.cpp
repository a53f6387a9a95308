/*
 * Decides when the main window is hidden, minimised, brought back or left behind for the system
 * browser. Tray availability settles both closing and the minimised start, so the user keeps some
 * way to reach a running application. Results of hiding, showing and focusing are discarded,
 * whereas a link that fails to open is logged.
 */
#include "app/shell/window_rules.h"

#include <algorithm>

#include "app/commands/plugin_commands.h"
#include "app/shell/console_line.h"
#include "shared/util/logging.h"

namespace tessaravine::app {

bool on_close_requested(const AppHandle& app) {
  auto& ui = app.ui();
  (void)ui.hide_main_window();
  // Asked at the moment of closing, so the answer reflects the tray as it is now and not as it was
  // at startup.
  if (!ui.tray_available()) {
    logger("tessaravine_app_lib::window")
        ->info("The window was closed and there is no tray to bring it back: quitting");
    ui.quit(0);
  }
  return true;
}

void apply_minimized_start(const AppHandle& app, const std::vector<std::string>& arguments) {
  auto& ui = app.ui();
  if (!started_minimized(arguments) || !ui.has_main_window()) return;
  if (ui.tray_available()) {
    (void)ui.hide_main_window();
    print_line("Started in minimized mode (to tray)");
  } else {
    (void)ui.minimize_main_window();
    print_line("Started in minimized mode (no tray: the window is minimised)");
  }
}

void focus_main_window(const AppHandle& app, const std::vector<std::string>&, const std::filesystem::path&) {
  auto& ui = app.ui();
  if (!ui.has_main_window()) return;
  (void)ui.show_main_window();
  (void)ui.focus_main_window();
}

void open_link_outside(const AppHandle& app, const std::string& url) {
  auto log = logger("tessaravine_app_lib::window");
  // The scope check comes before the opener call, so a refused address never reaches the system.
  if (!in_opener_scope(url)) {
    log->info("The window does not open {}", url);
    return;
  }
  if (auto opened = app.env().open_external(url); !opened) log->error("Failed to open {}: {}", url, opened.error());
}

bool started_minimized(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--minimized") != arguments.end();
}

}  // namespace tessaravine::app

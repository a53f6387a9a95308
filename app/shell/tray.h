#pragma once

// The tray icon of the window: its menu, tooltip and handlers. Everything here
// runs on the UI thread.

#include <string>
#include <string_view>
#include <vector>

#include "app/platform/ui.h"
#include "app/core/app_handle.h"

namespace tessaravine::app {

// The menu items in order (ids "open", "show_window", "quit"), labelled in
// Chinese when the first preferred language begins with "zh".
std::vector<platform::TrayItem> tray_items(const std::vector<std::string>& languages);

// Builds the tray icon with its tooltip, menu and handlers.
Result<void, std::string> setup_tray(const AppHandle& app);

// The menu handler (UI thread).
void on_tray_menu_event(const AppHandle& app, std::string_view id);

// The icon handler (UI thread): a left-button release shows and focuses the
// window; everything else does nothing.
void on_tray_icon_event(const AppHandle& app, const platform::TrayClick& click);

}  // namespace tessaravine::app

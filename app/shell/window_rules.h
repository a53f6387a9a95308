#pragma once

// What the window "main" does when it is closed, when a second launch asks for
// it and when the page would leave the app. The handlers run on the UI thread.

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/app_handle.h"

namespace tessaravine::app {

// Closing the window "main" hides it while a tray can bring it back; without
// a tray a hidden window would be unreachable, so closing it quits the
// application (in order, as the tray's Quit does). Returns true: the window
// itself is never destroyed here. A failure to hide is ignored.
bool on_close_requested(const AppHandle& app);

// A start at login ("--minimized"): the window goes to the tray, or, with no
// tray to bring it back from, is shown minimised. Prints what it did; does
// nothing without the argument or without a window.
void apply_minimized_start(const AppHandle& app, const std::vector<std::string>& arguments);

// The single-instance callback: shows the window "main" and gives it the
// focus, ignoring failures. The second launch's arguments and working folder
// are not used.
void focus_main_window(const AppHandle& app, const std::vector<std::string>& arguments,
                       const std::filesystem::path& working_folder);

// A link the page would leave the app for: opened in the system browser
// when it is in the link opener's scope (http, https, mailto, tel), else
// only logged. The window never navigates away from the interface.
void open_link_outside(const AppHandle& app, const std::string& url);

// True when some argument is exactly "--minimized".
bool started_minimized(const std::vector<std::string>& arguments);

}  // namespace tessaravine::app

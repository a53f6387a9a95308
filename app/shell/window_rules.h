#pragma once

// What the window "main" does when it is closed, when a second launch asks for
// it and when the page would leave the app. The handlers run on the UI thread.

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/app_handle.h"

namespace tessaravine::app {

// Closing the window "main" only hides it: returns true (keep the window and
// the process alive). A failure to hide is ignored.
bool on_close_requested(const AppHandle& app);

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

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/platform/window_config.h"
#include "app/platform/ui.h"

namespace tessaravine::app::platform {

// Shows a desktop notification; false when it could not be shown.
using Notifier = std::function<bool(const std::string& title, const std::string& body)>;

struct WxUiParts {
  std::unique_ptr<Ui> ui;
  Notifier notifier;
};

// The windowed interface (wxWidgets, the window "main" with the embedded page
// in a web view, the tray icon, dialogs and notifications). It lives in a
// module of its own, loaded only when there is a display, so a headless start
// never loads the window toolkit and the web engine. Call once, on the main
// thread.
Result<WxUiParts, std::string> load_wx_ui(int& argc, char** argv, const WindowConfig& window);

// The module's entry point.
using MakeWxUiFunction = Result<WxUiParts, std::string> (*)(int& argc, char** argv, const WindowConfig& window);
inline constexpr const char* kWxUiModule = "tessaravine_wx_ui.so";
inline constexpr const char* kWxUiEntry = "tessaravine_make_wx_ui";

}  // namespace tessaravine::app::platform

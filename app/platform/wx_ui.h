#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/api/frontend.h"
#include "app/app_context.h"
#include "app/platform/ui.h"

namespace tessaravine::app::platform {

// Shows a desktop notification; false when it could not be shown.
using Notifier = std::function<bool(const std::string& title, const std::string& body)>;

// What the window's page is made of and where its site data lives.
struct PageSource {
  // The interface, served under tessaravine://app/ (unknown paths get
  // "index.html", as the interface routes by path itself).
  std::span<const api::EmbeddedFile> files;
  // The page's local storage and other site data, kept across restarts.
  std::filesystem::path web_data_dir;
};

struct WxUiParts {
  std::unique_ptr<Ui> ui;
  Notifier notifier;
};

// The windowed interface (wxWidgets, the window "main" with the embedded page
// in a web view, the tray icon, dialogs and notifications). It lives in a
// module of its own, loaded only when there is a display, so a headless start
// never loads the window toolkit and the web engine. Call once, on the main
// thread.
Result<WxUiParts, std::string> load_wx_ui(int& argc, char** argv, const AppContext& context, const PageSource& page);

// The module's entry point.
using MakeWxUiFunction = Result<WxUiParts, std::string> (*)(int& argc, char** argv, const AppContext& context,
                                                            const PageSource& page);
inline constexpr const char* kWxUiModule = "tessaravine_wx_ui.so";
inline constexpr const char* kWxUiEntry = "tessaravine_make_wx_ui";

}  // namespace tessaravine::app::platform

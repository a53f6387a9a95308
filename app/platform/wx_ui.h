#pragma once

// The loader of the windowed user interface, a module of its own loaded only
// when there is a display. Call load_wx_ui() once, on the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <string>

#include "app/platform/window_config.h"
#include "app/platform/ui.h"

namespace tessaravine::app::platform {

// Shows a desktop notification; false when it could not be shown.
using Notifier = std::function<bool(const std::string& title, const std::string& body)>;

// One file of the page: its bytes and content type, valid for the program's life.
struct PageFile {
  std::string_view bytes;
  std::string_view content_type;
};

// What the window's page is made of and where its site data lives.
struct PageSource {
  // The interface, served under tessaravine://app/ (unknown paths get
  // "index.html", as the interface routes by path itself): the file at a
  // '/'-separated path without a leading '/', if there is one.
  std::function<std::optional<PageFile>(std::string_view path)> find_file;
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
Result<WxUiParts, std::string> load_wx_ui(int& argc, char** argv, const WindowConfig& window, const PageSource& page);

// The module's entry point.
using MakeWxUiFunction = Result<WxUiParts, std::string> (*)(int& argc, char** argv, const WindowConfig& window,
                                                            const PageSource& page);
inline constexpr const char* kWxUiModule = "tessaravine_wx_ui.so";
inline constexpr const char* kWxUiEntry = "tessaravine_make_wx_ui";

}  // namespace tessaravine::app::platform

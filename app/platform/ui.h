#pragma once

// The user interface as the application sees it (windowed, headless or in
// memory), with the records of the tray. Window methods run on the UI thread
// only; post(), deliver_event() and quit() are safe from any thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine::app::platform {

// A click on the tray icon as the handler sees it.
struct TrayClick {
  enum class Button { Left, Right, Middle };
  enum class State { Down, Up };
  Button button;
  State state;
};

struct TrayItem {
  std::string id;
  std::string label;
};

struct TrayConfig {
  std::string tooltip;
  std::vector<TrayItem> items;
  std::function<void(const std::string& id)> on_menu;
  std::function<void(const TrayClick&)> on_click;
};

// The desktop side of the application: the event loop, the window "main"
// with the page, and the tray. The window methods run on the UI thread only;
// post(), deliver_event() and quit() may be called from any thread.
class Ui {
 public:
  virtual ~Ui() = default;

  virtual bool has_display() const = 0;

  virtual bool has_main_window() = 0;
  virtual Result<void, std::string> show_main_window() = 0;
  virtual Result<void, std::string> hide_main_window() = 0;
  virtual Result<void, std::string> focus_main_window() = 0;
  virtual bool main_window_visible() = 0;
  // Shows the window "main" minimised (iconified), as a window the desktop's
  // task list still offers.
  virtual Result<void, std::string> minimize_main_window() = 0;

  virtual Result<void, std::string> setup_tray(TrayConfig config) = 0;
  // True while a tray host shows the tray icon, so a hidden window can be
  // brought back from it. Many desktops have no tray at all.
  virtual bool tray_available() = 0;

  // Runs `task` on the UI thread, after what is already queued.
  virtual void post(std::function<void()> task) = 0;

  // Hands an event to the page (queued until the page says it is ready).
  // `payload_json` is the payload's compact JSON text.
  virtual void deliver_event(const std::string& name, const std::string& payload_json) = 0;

  // Ends the event loop; run() then returns `code`.
  virtual void quit(int code) = 0;

  // A call from the page: command name, JSON arguments and a reply to run on
  // the UI thread with (true, result JSON) or (false, error JSON).
  using PageInvoke = std::function<void(std::string name, std::string args_json,
                                        std::function<void(bool ok, std::string json)> reply)>;
  virtual void set_page_invoke(PageInvoke invoke) = 0;
  // Given each address the page tries to leave the app for (a link to
  // another site, a new window); the page itself stays where it is.
  virtual void set_link_opener(std::function<void(const std::string& url)> open) { (void)open; }
  // Asked when the user closes the window "main"; true keeps it alive.
  virtual void set_close_handler(std::function<bool()> handler) = 0;

  // Dialogs (UI thread). nullopt: cancelled or not available.
  struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
  };
  virtual std::optional<std::string> open_file_dialog(const std::string& title,
                                                      const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<std::string> save_file_dialog(const std::string& title, const std::string& default_name,
                                                      const std::vector<FileFilter>& filters) = 0;
  // A folder chooser; nullopt when cancelled or not available.
  virtual std::optional<std::string> open_folder_dialog(const std::string& title) = 0;
  virtual void message_dialog(const std::string& title, const std::string& message) = 0;

  // Runs the expression `script` in the window's page (any thread) and hands
  // `done` (on the UI thread) true and the JSON text of its value, or false
  // and a JSON error text. Used by the command bridge for tests only.
  virtual void evaluate_in_page(const std::string& script, std::function<void(bool ok, std::string json)> done) {
    (void)script;
    post([done = std::move(done)] { done(false, "\"there is no window page\""); });
  }

  // Runs the event loop on the calling (main) thread. `on_ready` runs once on
  // that thread when the loop is ready. Returns the code given to quit().
  virtual int run(std::function<void()> on_ready) = 0;
};

}  // namespace tessaravine::app::platform

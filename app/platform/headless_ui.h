#pragma once

// The user interface without a display: no window and no tray, a plain task
// queue on the main thread. post() and quit() are safe from any thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "app/platform/ui.h"

namespace tessaravine::app::platform {

// The user interface when there is no display: no window, no tray, events
// have no page to go to. The main thread runs a plain task queue so code that
// posts to the UI thread works the same way.
class HeadlessUi : public Ui {
 public:
  bool has_display() const override { return false; }
  bool has_main_window() override { return false; }
  Result<void, std::string> show_main_window() override { return std::string("no window without a display"); }
  Result<void, std::string> hide_main_window() override { return std::string("no window without a display"); }
  Result<void, std::string> focus_main_window() override { return std::string("no window without a display"); }
  bool main_window_visible() override { return false; }
  Result<void, std::string> minimize_main_window() override { return std::string("no window without a display"); }
  Result<void, std::string> setup_tray(TrayConfig) override { return {}; }
  bool tray_available() override { return false; }

  void set_page_invoke(PageInvoke) override {}
  void set_close_handler(std::function<bool()>) override {}
  std::optional<std::string> open_file_dialog(const std::string&, const std::vector<FileFilter>&) override {
    return std::nullopt;
  }
  std::optional<std::string> save_file_dialog(const std::string&, const std::string&,
                                              const std::vector<FileFilter>&) override {
    return std::nullopt;
  }
  std::optional<std::string> open_folder_dialog(const std::string&) override { return std::nullopt; }
  void message_dialog(const std::string&, const std::string&) override {}

  void post(std::function<void()> task) override;
  void deliver_event(const std::string&, const std::string&) override {}
  void quit(int code) override;
  int run(std::function<void()> on_ready) override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::optional<int> exit_code_;
};

}  // namespace tessaravine::app::platform

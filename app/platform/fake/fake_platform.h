#pragma once

// In-memory platform services and window for tests: they record what was asked
// and fail on request. Notifications and posted tasks may come from any
// thread; the other recordings are for one thread at a time.

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/platform/env.h"
#include "app/platform/ui.h"

namespace tessaravine::app::platform {

// In-memory operating-system services for tests: records what was asked of
// it and fails on request.
class FakeEnv : public Env {
 public:
  std::vector<std::string> languages;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<std::string> opened;
  std::optional<std::string> open_error;
  bool autostart = false;
  int restarts = 0;
  std::filesystem::path exe = "/opt/tessaravine/tessaravine_app";

  std::vector<std::string> preferred_languages() override { return languages; }
  void show_notification(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mutex_);
    notifications.emplace_back(title, body);
  }
  Result<void, std::string> open_external(const std::string& target) override {
    if (open_error) return *open_error;
    opened.push_back(target);
    return {};
  }
  std::vector<std::string> revealed;
  Result<void, std::string> reveal_in_folder(const std::string& path) override {
    if (open_error) return *open_error;
    revealed.push_back(path);
    return {};
  }
  Result<bool, std::string> autostart_enabled() override { return autostart; }
  Result<void, std::string> set_autostart(bool enabled) override {
    autostart = enabled;
    return {};
  }
  std::string restart() override {
    ++restarts;
    return "restart is not available in tests";
  }
  Result<std::filesystem::path, std::string> current_exe() override { return exe; }

 private:
  std::mutex mutex_;
};

// A window that exists in memory only; tasks posted to the "UI thread" run
// when the test calls run_posted().
class FakeUi : public Ui {
 public:
  bool window_exists = true;
  bool visible = true;
  bool minimized = false;
  bool has_tray = true;
  bool focused = false;
  std::optional<std::string> show_error;
  std::optional<std::string> focus_error;
  std::optional<int> quit_code;
  std::optional<TrayConfig> tray;
  std::vector<std::pair<std::string, std::string>> events;  // name, payload JSON
  std::vector<std::function<void()>> posted;

  bool has_display() const override { return true; }
  bool has_main_window() override { return window_exists; }
  Result<void, std::string> show_main_window() override {
    if (!window_exists) return std::string("no window");
    if (show_error) return *show_error;
    visible = true;
    minimized = false;
    return {};
  }
  Result<void, std::string> hide_main_window() override {
    if (!window_exists) return std::string("no window");
    visible = false;
    focused = false;
    return {};
  }
  Result<void, std::string> focus_main_window() override {
    if (!window_exists) return std::string("no window");
    if (focus_error) return *focus_error;
    focused = true;
    return {};
  }
  bool main_window_visible() override { return window_exists && visible; }
  Result<void, std::string> minimize_main_window() override {
    if (!window_exists) return std::string("no window");
    visible = true;
    minimized = true;
    return {};
  }
  Result<void, std::string> setup_tray(TrayConfig config) override {
    tray = std::move(config);
    return {};
  }
  bool tray_available() override { return has_tray && tray.has_value(); }
  PageInvoke page_invoke;
  std::function<bool()> close_handler;
  std::optional<std::string> next_file;
  void set_page_invoke(PageInvoke invoke) override { page_invoke = std::move(invoke); }
  void set_close_handler(std::function<bool()> handler) override { close_handler = std::move(handler); }
  // Every dialog asked for: "open", "save" or "folder", title, default name, filters.
  struct DialogCall {
    std::string kind;
    std::string title;
    std::string default_name;
    std::vector<FileFilter> filters;
  };
  std::vector<DialogCall> dialogs;
  std::optional<std::string> open_file_dialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override {
    dialogs.push_back({"open", title, "", filters});
    return next_file;
  }
  std::optional<std::string> save_file_dialog(const std::string& title, const std::string& default_name,
                                              const std::vector<FileFilter>& filters) override {
    dialogs.push_back({"save", title, default_name, filters});
    return next_file;
  }
  std::optional<std::string> open_folder_dialog(const std::string& title) override {
    dialogs.push_back({"folder", title, "", {}});
    return next_file;
  }
  void message_dialog(const std::string&, const std::string&) override {}

  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    posted.push_back(std::move(task));
  }
  void deliver_event(const std::string& name, const std::string& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(name, payload);
  }
  void quit(int code) override { quit_code = code; }
  int run(std::function<void()> on_ready) override {
    if (on_ready) on_ready();
    run_posted();
    return quit_code.value_or(0);
  }

  // Runs `work` on a thread of its own while this thread serves what it
  // posts, as the UI thread serves a command that waits for a dialog.
  template <class F>
  auto run_serving(F work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      result.emplace(work());
      done = true;
    });
    while (!done) {
      run_posted();
      std::this_thread::yield();
    }
    worker.join();
    run_posted();
    return std::move(*result);
  }

  void run_posted() {
    for (;;) {
      std::vector<std::function<void()>> batch;
      {
        std::lock_guard lock(mutex_);
        batch.swap(posted);
      }
      if (batch.empty()) return;
      for (auto& task : batch) task();
    }
  }

 private:
  std::mutex mutex_;
};

}  // namespace tessaravine::app::platform

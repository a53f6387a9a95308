#pragma once

// The user interface as the command bridge for tests and tools sees it: every
// call goes to the real (windowed or headless) interface, except that each
// event for the page is also handed to the bridge's clients, and file and
// folder dialogs are answered from a queue the clients fill instead of being
// shown. All methods may be called from the threads the wrapped Ui allows;
// the event sink and the queue are safe from any thread.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/ui.h"

namespace tessaravine::app {

class BridgedUi : public platform::Ui {
 public:
  // Receives every event delivered to the page: name and compact JSON payload.
  using EventSink = std::function<void(const std::string& name, const std::string& payload_json)>;

  explicit BridgedUi(std::unique_ptr<platform::Ui> inner) : inner_(std::move(inner)) {}

  void set_event_sink(EventSink sink);
  // Appends answers for the next dialogs: a path, or nullopt for "cancelled".
  void queue_dialog_answers(const std::vector<std::optional<std::string>>& answers);

  bool has_display() const override { return inner_->has_display(); }
  bool has_main_window() override { return inner_->has_main_window(); }
  Result<void, std::string> show_main_window() override { return inner_->show_main_window(); }
  Result<void, std::string> hide_main_window() override { return inner_->hide_main_window(); }
  Result<void, std::string> focus_main_window() override { return inner_->focus_main_window(); }
  bool main_window_visible() override { return inner_->main_window_visible(); }
  Result<void, std::string> minimize_main_window() override { return inner_->minimize_main_window(); }
  Result<void, std::string> setup_tray(platform::TrayConfig config) override {
    return inner_->setup_tray(std::move(config));
  }
  bool tray_available() override { return inner_->tray_available(); }
  void post(std::function<void()> task) override { inner_->post(std::move(task)); }
  void deliver_event(const std::string& name, const std::string& payload_json) override;
  void quit(int code) override { inner_->quit(code); }
  void set_page_invoke(PageInvoke invoke) override { inner_->set_page_invoke(std::move(invoke)); }
  void set_link_opener(std::function<void(const std::string&)> open) override {
    inner_->set_link_opener(std::move(open));
  }
  void set_close_handler(std::function<bool()> handler) override { inner_->set_close_handler(std::move(handler)); }

  // Answered from the queue; an empty queue answers "cancelled".
  std::optional<std::string> open_file_dialog(const std::string& title,
                                              const std::vector<FileFilter>& filters) override;
  std::optional<std::string> save_file_dialog(const std::string& title, const std::string& default_name,
                                              const std::vector<FileFilter>& filters) override;
  std::optional<std::string> open_folder_dialog(const std::string& title) override;
  void message_dialog(const std::string& title, const std::string& message) override {
    inner_->message_dialog(title, message);
  }
  void evaluate_in_page(const std::string& script, std::function<void(bool, std::string)> done) override {
    inner_->evaluate_in_page(script, std::move(done));
  }

  int run(std::function<void()> on_ready) override { return inner_->run(std::move(on_ready)); }

 private:
  std::optional<std::string> next_answer();

  std::unique_ptr<platform::Ui> inner_;
  std::mutex mutex_;
  EventSink sink_;
  std::deque<std::optional<std::string>> answers_;
};

}  // namespace tessaravine::app

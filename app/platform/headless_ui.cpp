#include "app/platform/headless_ui.h"

namespace tessaravine::app::platform {

// Both notify under the lock: once run() sees the exit code it returns and
// the owner destroys this object, which must not happen mid-notify.
void HeadlessUi::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  wake_.notify_one();
}

void HeadlessUi::quit(int code) {
  std::lock_guard lock(mutex_);
  if (!exit_code_) exit_code_ = code;
  wake_.notify_one();
}

int HeadlessUi::run(std::function<void()> on_ready) {
  if (on_ready) on_ready();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return exit_code_.has_value() || !tasks_.empty(); });
      if (exit_code_) return *exit_code_;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace tessaravine::app::platform

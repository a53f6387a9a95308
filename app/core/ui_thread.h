#pragma once

// Running work on the UI thread from a worker and waiting for its answer. Call
// from any thread but the UI thread itself, which would wait for itself.

#include <future>
#include <memory>

#include "app/core/app_handle.h"

namespace tessaravine::app {

// Runs `work` on the UI thread and waits for its answer (commands run on
// worker threads; dialogs must run on the UI thread).
template <class F>
auto on_ui_thread(const AppHandle& app, F work) -> decltype(work()) {
  auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
  auto answer = task->get_future();
  app.ui().post([task] { (*task)(); });
  return answer.get();
}

}  // namespace tessaravine::app

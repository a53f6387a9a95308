#pragma once

// Calls a command of a registry in this process and waits for its answer, as
// the bridge would but without the UI thread. An asynchronous body's later
// work runs on the application's runtime, which the calling thread drives
// while it waits (other threads may drive it too).

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/commands/bridge.h"

namespace tessaravine::testing {

inline app::CommandResult run_command(const app::CommandRegistry& registry, const app::AppHandle& app,
                                      const std::string& name, const nlohmann::json& args,
                                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const app::CommandRegistry::Command* command = registry.find_command(name);
  if (command == nullptr) return app::command_error("missing " + name);
  if (command->handler) return command->handler(app, args);

  struct Slot {
    std::mutex mutex;
    std::optional<app::CommandResult> result;
  };
  auto slot = std::make_shared<Slot>();
  command->async(app, args, [slot](app::CommandResult result) {
    std::lock_guard lock(slot->mutex);
    slot->result = std::move(result);
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto& runtime = app.runtime();
  for (;;) {
    {
      std::lock_guard lock(slot->mutex);
      if (slot->result) return std::move(*slot->result);
    }
    if (std::chrono::steady_clock::now() > deadline) return app::command_error("no answer from " + name);
    if (runtime.stopped()) runtime.restart();
    runtime.run_one_for(std::chrono::milliseconds(20));
  }
}

// Starts `start(answer)` and drives `runtime` until the answer comes (or the
// limit passes: then nullopt).
template <class T, class Start>
std::optional<Result<T>> await_answer(boost::asio::io_context& runtime, Start start,
                                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  struct Slot {
    std::mutex mutex;
    std::optional<Result<T>> result;
  };
  auto slot = std::make_shared<Slot>();
  start([slot](Result<T> result) {
    std::lock_guard lock(slot->mutex);
    slot->result = std::move(result);
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::lock_guard lock(slot->mutex);
      if (slot->result) return std::move(slot->result);
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    if (runtime.stopped()) runtime.restart();
    runtime.run_one_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tessaravine::testing

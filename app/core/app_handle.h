#pragma once

// The application handle every command, route and background task works
// through: platform services, runtime, data folder and shared objects by type.
// Copies are cheap and safe to use from any thread.

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "app/platform/env.h"
#include "app/platform/ui.h"
#include "shared/util/result.h"

namespace boost::asio {
class io_context;
}

namespace tessaravine::app {

class SettingsStore;

// What the application handle points at: the platform services, the shared
// runtime, the data folder and the objects that set-up hands over by type.
struct AppCore {
  AppCore(platform::Env& env, platform::Ui& ui, boost::asio::io_context& runtime)
      : env(env), ui(ui), runtime(runtime) {}

  platform::Env& env;
  platform::Ui& ui;
  boost::asio::io_context& runtime;

  std::mutex mutex;
  std::filesystem::path data_dir;  // set by set-up
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;
};

// The application handle: cheap to copy, safe to use from any thread. Command
// bodies, the HTTP server, the listener and the backup scheduler keep copies.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  platform::Env& env() const { return core_->env; }
  platform::Ui& ui() const { return core_->ui; }
  boost::asio::io_context& runtime() const { return core_->runtime; }

  // Sends `payload` under `name` to the page of the window (queued until the
  // page is ready). A payload that can't be written as JSON text (invalid
  // UTF-8) is a failure returned to the caller. Every emitted event is also
  // logged at debug level with the target "tessaravine_app_lib::events".
  Result<void, std::string> emit(std::string_view name, const nlohmann::json& payload) const;
  // The same with a payload already written as JSON text (a record whose
  // keys keep their own order).
  void emit_json(std::string_view name, std::string payload_json) const;

  // The application's data folder (set during set-up).
  std::filesystem::path data_dir() const;
  void set_data_dir(std::filesystem::path dir) const;

  // The settings store kept in `file_name` inside the data folder: one object
  // per file for the whole process. The error is the reason only; callers
  // word it ("Failed to open store: {}").
  Result<std::shared_ptr<SettingsStore>, std::string> store(std::string_view file_name) const;

  // Shared objects by type: set-up hands over DbState, ApiTokenState and the
  // backup scheduler; commands fetch them. manage() keeps the first object of
  // a type (later ones are ignored, false returned).
  template <class T>
  bool manage(std::shared_ptr<T> object) const {
    std::lock_guard lock(core_->mutex);
    return core_->states.emplace(std::type_index(typeid(T)), std::move(object)).second;
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(core_->mutex);
    auto it = core_->states.find(std::type_index(typeid(T)));
    if (it == core_->states.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // The handle of the running application, once run() has built it.
  static std::optional<AppHandle> current();
  static void set_current(std::optional<AppHandle> handle);

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace tessaravine::app

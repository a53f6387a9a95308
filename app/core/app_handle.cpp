/*
 * Sends events to the page, opens settings stores and keeps one handle for the whole process. emit
 * checks and serializes the payload, then passes it to emit_json, which logs and delivers it.
 * Copies of a handle share one AppCore, so a folder set through one copy is seen by the others,
 * and store fails until that folder is set.
 */
#include "app/core/app_handle.h"

#include <vector>

#include "app/core/settings_store.h"
#include "shared/json/writer.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"

namespace tessaravine::app {

namespace {
std::mutex g_current_mutex;
std::optional<AppHandle> g_current;

// Whether every key and string of the tree is UTF-8. Iterative: payloads
// read from outside can nest deeply.
bool all_text_is_utf8(const nlohmann::json& root) {
  // Holds pointers into the caller's tree, so no value is copied; they stay valid because nothing
  // changes the tree during the walk.
  std::vector<const nlohmann::json*> pending{&root};
  while (!pending.empty()) {
    const nlohmann::json& value = *pending.back();
    pending.pop_back();
    if (value.is_string() && !is_valid_utf8(value.get_ref<const std::string&>())) return false;
    if (value.is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        // Keys are not values of their own and never reach the stack, so they are checked here.
        if (!is_valid_utf8(it.key())) return false;
        pending.push_back(&it.value());
      }
    } else if (value.is_array()) {
      for (const auto& item : value) pending.push_back(&item);
    }
  }
  return true;
}
}  // namespace

Result<void, std::string> AppHandle::emit(std::string_view name, const nlohmann::json& payload) const {
  if (!all_text_is_utf8(payload)) {
    // Refused with the value tree's own account of the bad text.
    try {
      (void)payload.dump();
    } catch (const nlohmann::json::exception& error) {
      // dump() is strict by default and throws on invalid UTF-8; its message becomes the error,
      // and nothing is logged or delivered.
      return std::string(error.what());
    }
  }
  emit_json(name, json::value_to_text(payload));
  return {};
}

void AppHandle::emit_json(std::string_view name, std::string payload_json) const {
  logger("tessaravine_app_lib::events")->debug("Emitted event {}: {}", name, payload_json);
  core_->ui.deliver_event(std::string(name), payload_json);
}

std::filesystem::path AppHandle::data_dir() const {
  std::lock_guard lock(core_->mutex);
  return core_->data_dir;
}

void AppHandle::set_data_dir(std::filesystem::path dir) const {
  std::lock_guard lock(core_->mutex);
  core_->data_dir = std::move(dir);
}

Result<std::shared_ptr<SettingsStore>, std::string> AppHandle::store(std::string_view file_name) const {
  // data_dir() returns a copy and releases the core's mutex, so the file is opened without holding
  // it.
  auto dir = data_dir();
  if (dir.empty()) return std::string("the data folder is not known yet");
  return SettingsStore::open(dir / std::filesystem::path(file_name));
}

std::optional<AppHandle> AppHandle::current() {
  std::lock_guard lock(g_current_mutex);
  return g_current;
}

void AppHandle::set_current(std::optional<AppHandle> handle) {
  std::lock_guard lock(g_current_mutex);
  g_current = std::move(handle);
}

}  // namespace tessaravine::app

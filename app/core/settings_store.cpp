/*
 * Keeps a settings file's JSON object in memory and merges it with the file on opening and saving.
 * A registry gives callers of one path the same store while any of them holds it. set changes
 * memory only and marks the key; refresh and save lay the marked keys over the file's current
 * object, so edits made elsewhere to other keys survive.
 */
#include "app/core/settings_store.h"

#include <map>

#include "shared/config/ai_settings_file.h"
#include "shared/util/atomic_file.h"

namespace tessaravine::app {

namespace {

std::mutex g_registry_mutex;
std::map<std::filesystem::path, std::weak_ptr<SettingsStore>> g_registry;

}  // namespace

std::shared_ptr<SettingsStore> SettingsStore::at(const std::filesystem::path& path) {
  std::lock_guard lock(g_registry_mutex);
  // Textual only: "a/./b" and "a/x/../b" both become "a/b", but symbolic links are not resolved.
  auto key = path.lexically_normal();
  // A new path gets an empty entry here, which locks to null just as an expired one does, so both
  // lead to a new store.
  std::shared_ptr<SettingsStore> store = g_registry[key].lock();
  if (!store) {
    store = std::make_shared<SettingsStore>(key);
    g_registry[key] = store;
  }
  return store;
}

Result<std::shared_ptr<SettingsStore>, std::string> SettingsStore::open(const std::filesystem::path& path) {
  std::shared_ptr<SettingsStore> store = at(path);
  auto refreshed = store->refresh();
  if (!refreshed) return std::move(refreshed).error();
  return store;
}

// The file's object, or {} for no file or bytes that are no JSON object
// (those bytes kept).
SettingsStore::Disk SettingsStore::parse_disk(std::optional<std::string> bytes) {
  Disk disk{nlohmann::json::object(), std::nullopt};
  if (!bytes) return disk;
  auto parsed = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) {
    disk.object = std::move(parsed);
  } else {
    disk.unparsed_bytes = std::move(*bytes);
  }
  return disk;
}

Result<SettingsStore::Disk, std::string> SettingsStore::read_disk() const {
  auto bytes = read_ai_settings_bytes(path_);
  if (!bytes) return bytes.error().message();
  return parse_disk(std::move(bytes).value());
}

Result<void, std::string> SettingsStore::refresh() {
  std::lock_guard lock(mutex_);
  auto disk = read_disk();
  if (!disk) return std::move(disk).error();
  nlohmann::json merged = std::move(disk->object);
  // Unsaved keys win: with "a" set to 1 here and {"a":0,"b":3} in the file, the result is
  // {"a":1,"b":3}.
  for (const auto& key : changed_) merged[key] = values_[key];
  values_ = std::move(merged);
  return {};
}

std::optional<nlohmann::json> SettingsStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

void SettingsStore::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
  changed_.insert(key);
}

Result<void, std::string> SettingsStore::save() {
  // Held through the file work, so no set() can fall between the merge and the clearing of
  // changed_ and lose its mark.
  std::lock_guard lock(mutex_);
  // The browser host rewrites the same file: neither may write between the
  // other's re-read and its write.
  nlohmann::json merged;
  auto written =
      rewrite_ai_settings(path_, /*make_folder=*/false,
                          [&](const std::optional<std::string>& bytes) -> Result<std::string, AiSettingsRefusal> {
                            Disk disk = parse_disk(bytes);
                            merged = std::move(disk.object);
                            for (const auto& key : changed_) merged[key] = values_[key];
                            if (disk.unparsed_bytes) {
                              // The unreadable bytes are kept beside the file before new text is
                              // returned; if that fails, a refusal is returned instead.
                              auto backup = path_;
                              backup += ".bak";
                              auto kept = write_file_atomically(backup, *disk.unparsed_bytes);
                              if (!kept) return AiSettingsRefusal{std::move(kept).error()};
                            }
                            return ai_settings_text(merged);
                          });
  if (!written) return std::move(written).error().reason;
  // Reached only after a successful write; a failed save keeps the values and marks, so the next
  // one tries the same changes again.
  values_ = std::move(merged);
  changed_.clear();
  return {};
}

}  // namespace tessaravine::app

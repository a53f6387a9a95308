/*
 * Keeps a JSON settings file in memory and writes back only what was changed here. Callers of one
 * path share a store, found through a registry that doesn't keep it alive. Setting a key changes
 * memory and marks the key; refreshing and saving both re-read the file and lay the marked keys
 * over it. That way another program's changes to other keys survive. A store's mutex is held
 * during its file work too, so readers wait for a running save.
 */
#include "app/shell/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "shared/util/atomic_file.h"
#include "shared/util/file_lock.h"

namespace tessaravine::app {

namespace {

// Reads the whole file; nullopt when it does not exist.
Result<std::optional<std::string>, std::string> read_bytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return std::string(std::strerror(errno));
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close() may overwrite errno.
      int error = errno;  // EISDIR for a folder
      ::close(fd);
      return std::string(std::strerror(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(bytes));
}

std::mutex g_registry_mutex;
std::map<std::filesystem::path, std::weak_ptr<SettingsStore>> g_registry;

}  // namespace

std::shared_ptr<SettingsStore> SettingsStore::at(const std::filesystem::path& path) {
  std::lock_guard lock(g_registry_mutex);
  // Normalised by text alone: "a/./s.json" and "a/s.json" share a store, but a symbolic link and
  // its target get two.
  auto key = path.lexically_normal();
  // An expired entry locks to null and is replaced below. The registry lock is held throughout, so
  // two callers can't each create a store for the same path.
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

// A missing file counts as an empty object. Content that isn't a JSON object also reads as empty,
// but its bytes are handed on so that save() can keep them.
Result<SettingsStore::Disk, std::string> SettingsStore::read_disk() const {
  auto bytes = read_bytes(path_);
  if (!bytes) return std::move(bytes).error();
  Disk disk{nlohmann::json::object(), std::nullopt};
  if (!bytes->has_value()) return disk;
  auto parsed = nlohmann::json::parse(**bytes, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) {
    disk.object = std::move(parsed);
  } else {
    disk.unparsed_bytes = std::move(**bytes);
  }
  return disk;
}

Result<void, std::string> SettingsStore::refresh() {
  std::lock_guard lock(mutex_);
  auto disk = read_disk();
  if (!disk) return std::move(disk).error();
  nlohmann::json merged = std::move(disk->object);
  // With {"a":1,"b":2} on disk and b set to 5 here, the result is {"a":1,"b":5}. An unmarked key
  // that has gone from the file disappears here too.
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
  std::lock_guard lock(mutex_);
  // The browser host rewrites the same file: neither may write between the
  // other's re-read and its write.
  auto file_lock = FileLock::acquire(path_);
  if (!file_lock) return std::move(file_lock).error();
  auto disk = read_disk();
  if (!disk) return std::move(disk).error();
  nlohmann::json merged = std::move(disk->object);
  for (const auto& key : changed_) merged[key] = values_[key];

  std::string text;
  try {
    // dump() throws on strings that aren't valid UTF-8. Nothing has been written at that point,
    // and the marks remain.
    text = merged.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return std::string(error.what());
  }
  // The unreadable content goes to a .bak file before it is replaced. If that copy fails, the save
  // is abandoned and the original stays.
  if (disk->unparsed_bytes) {
    auto backup = path_;
    backup += ".bak";
    auto kept = write_file_atomically(backup, *disk->unparsed_bytes);
    if (!kept) return std::move(kept).error();
  }
  auto written = write_file_atomically(path_, text);
  if (!written) return std::move(written).error();
  // Memory and marks change only after the write succeeded, so a failed save can be repeated with
  // the same changes.
  values_ = std::move(merged);
  changed_.clear();
  return {};
}

}  // namespace tessaravine::app

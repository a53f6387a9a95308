#pragma once

// The desktop's settings files ("ai_config.json"): one JSON object per
// file, shared with the browser host. Safe from any thread: every method
// takes the store's lock, and a save also takes the file's advisory lock.

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "shared/util/result.h"

namespace tessaravine::app {

// A settings file holding one JSON object, shared by everything in the
// process that opens the same path (one object per file per process).
//
// - A missing file, or one that is not a JSON object, opens as an empty store;
//   a file that exists but can't be read at all (a folder, no permission)
//   fails the open.
// - Every open re-reads the file, keeping this process's unsaved changes.
// - save() re-reads the file first and replaces only the keys this process
//   set since the last save, so changes another program (the browser host)
//   made to other keys are kept. Before it replaces a file that did not parse,
//   the old bytes are kept beside it as "<name>.bak".
// - Files are written pretty (two-space indent), atomically, with mode 0600.
//   A save holds the advisory lock "<name>.lock" (shared/util/file_lock.h)
//   from its re-read to its write.
//
// Errors are the reason only; callers word them ("Failed to open store: {}",
// "Failed to save store: {}").
class SettingsStore {
 public:
  static Result<std::shared_ptr<SettingsStore>, std::string> open(const std::filesystem::path& path);
  // The process's store of the path without reading the file, for a caller
  // about to set and save (the save's re-read reports a failure to read).
  static std::shared_ptr<SettingsStore> at(const std::filesystem::path& path);

  std::optional<nlohmann::json> get(std::string_view key) const;
  void set(const std::string& key, nlohmann::json value);
  Result<void, std::string> save();

  const std::filesystem::path& path() const { return path_; }

  explicit SettingsStore(std::filesystem::path path) : path_(std::move(path)) {}

 private:
  struct Disk {
    nlohmann::json object;  // the file's object, or {} when missing/unparsed
    std::optional<std::string> unparsed_bytes;
  };
  static Disk parse_disk(std::optional<std::string> bytes);
  Result<Disk, std::string> read_disk() const;
  Result<void, std::string> refresh();

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  nlohmann::json values_ = nlohmann::json::object();
  std::set<std::string> changed_;
};

}  // namespace tessaravine::app

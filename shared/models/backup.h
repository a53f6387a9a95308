#pragma once

// The records of backup files, a backup's result and the cloud folders
// offered for backups, as plain data. Plain values with no shared state.

#include <cstdint>
#include <optional>
#include <string>

namespace tessaravine {

// One backup file as the interface sees it.
struct BackupInfo {
  std::string filename;
  std::string path;
  std::uint64_t size = 0;
  std::string created_at;
  // Rows of `bookmarks` that are not folders; none when the file could not
  // be opened or counted.
  std::optional<std::int32_t> bookmark_count;
  // The file opened and took the key (its content is not read for this).
  bool is_valid = false;

  bool operator==(const BackupInfo&) const = default;
};

// What one backup wrote.
struct BackupResult {
  bool success = false;
  std::string message;
  std::optional<std::string> backup_path;
  std::uint64_t duration_ms = 0;

  bool operator==(const BackupResult&) const = default;
};

// A cloud-synced folder offered as a backup target.
struct CloudDir {
  std::string name;
  std::string path;
  std::string provider;

  bool operator==(const CloudDir&) const = default;
};

}  // namespace tessaravine

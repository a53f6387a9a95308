#pragma once

// Replies of imports (and their progress), exports and restores, as plain
// data. Plain values with no shared state.

#include <cstdint>
#include <optional>
#include <string>

namespace tessaravine {

// Reply of a bookmark file import.
struct ImportResult {
  bool success = false;
  std::uint32_t bookmarks_count = 0;
  std::uint32_t folders_count = 0;
  std::uint32_t skipped_count = 0;
  std::optional<std::string> error;
  std::uint64_t duration_ms = 0;

  bool operator==(const ImportResult&) const = default;
};

// Progress of an import, sent to the window as it goes.
struct ImportProgress {
  std::string stage;  // "parsing" or "importing"
  std::uint32_t current = 0;
  std::uint32_t total = 0;
  std::optional<std::string> current_item;

  bool operator==(const ImportProgress&) const = default;
};

// Reply of a written bookmark file export.
struct ExportResult {
  bool success = true;
  std::string file_path;
  std::uint32_t bookmarks_count = 0;
  std::uint32_t folders_count = 0;

  bool operator==(const ExportResult&) const = default;
};

// Reply of choosing a backup to restore at the next start.
struct RestoreResult {
  bool success = false;
  std::string message;
  std::optional<std::int32_t> restored_count;

  bool operator==(const RestoreResult&) const = default;
};

}  // namespace tessaravine

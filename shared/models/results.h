#pragma once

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

// Reply of choosing a backup to restore at the next start.
struct RestoreResult {
  bool success = false;
  std::string message;
  std::optional<std::int32_t> restored_count;

  bool operator==(const RestoreResult&) const = default;
};

}  // namespace tessaravine

#pragma once

// The settings records the programs keep in files (AI connection, backups),
// as plain data. Plain values with no shared state.

#include <cstdint>
#include <optional>
#include <string>

#include "shared/models/ai_feature_config.h"

namespace tessaravine {

// How to reach the chat-completion service (settings store key "ai_config").
struct AiConfig {
  std::string api_url;
  std::string api_key;
  std::string model_name;

  bool operator==(const AiConfig&) const = default;
};

// Scheduled backups ("backup_config.json" in the data folder).
struct BackupConfig {
  bool enabled = false;
  std::optional<std::string> backup_dir;
  std::uint32_t interval_hours = 24;
  std::uint32_t max_backups = 7;
  std::optional<std::string> last_backup_at;

  bool operator==(const BackupConfig&) const = default;
};

}  // namespace tessaravine

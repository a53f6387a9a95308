#pragma once

// The backup settings file "backup_config.json" in the data folder. Each call
// reads or replaces the whole file (written atomically); the scheduler
// serialises the saves.

#include <filesystem>

#include "shared/models/app_error.h"
#include "shared/models/settings.h"
#include "shared/util/result.h"

namespace tessaravine::app::backup {

inline constexpr const char* kBackupConfigFile = "backup_config.json";

// The settings from the file, or the defaults when it is missing or can't be
// used as a whole (unreadable, not UTF-8, not exactly a settings object).
// Never fails, logs nothing, writes nothing.
BackupConfig load_backup_config(const std::filesystem::path& data_dir);

// Replaces the file whole (written beside it, then renamed; mode 0600).
Result<void> save_backup_config(const std::filesystem::path& data_dir, const BackupConfig& config);

}  // namespace tessaravine::app::backup

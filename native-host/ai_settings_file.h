#pragma once

// The host's layer over "ai_config.json" in the data folder, the file the
// desktop application's settings store shares (shared/config/ai_settings_file.h).
// Every read loads the file anew; every write rewrites the whole file with
// one section replaced. A file that exists but can't be read or parsed is
// never replaced: the write fails with the load's error. All errors are
// VALIDATION_ERROR. Safe from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "native-host/records.h"
#include "shared/config/ai_settings_file.h"
#include "shared/util/result.h"

namespace tessaravine::host {

// <roaming>/com.tessaravine.app/ai_config.json, or nullopt without a roaming folder.
std::optional<std::filesystem::path> ai_settings_path();

Result<AiSettingsFile> load_ai_settings_file();

Result<AiConfig> read_ai_config();
Result<AiTagsConfig> read_ai_tags_config();
Result<AiSummaryConfig> read_ai_summary_config();
Result<AiFolderConfig> read_ai_folder_config();
Result<AiTitleConfig> read_ai_title_config();

Result<void> write_ai_tags_config(const AiTagsConfig& config);
Result<void> write_ai_summary_config(const AiSummaryConfig& config);
Result<void> write_ai_folder_config(const AiFolderConfig& config);

}  // namespace tessaravine::host

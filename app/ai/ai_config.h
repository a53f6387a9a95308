#pragma once

// The desktop application's AI connection settings: the record under the key
// "ai_config" of the settings file "ai_config.json" in the data folder, with
// its defaults, loading and saving, and the two settings commands. Safe from
// any thread: the settings store serialises every read and write of the file.

#include <filesystem>

#include "app/core/app_handle.h"
#include "shared/ai/feature_defaults.h"
#include "shared/config/ai_settings_file.h"
#include "shared/models/settings.h"
#include "shared/util/result.h"

namespace tessaravine::app::ai {

inline constexpr const char* kSettingsFile = kAiSettingsFileName;
inline constexpr const char* kAiConfigKey = "ai_config";

// The settings used while none are stored (shared with the browser host).
using ::tessaravine::default_ai_config;

// The stored settings, or the defaults when none are stored. Failures are
// VALIDATION_ERROR: "Failed to open store: {}", or the reader's text alone
// when the stored value doesn't read as the record.
Result<AiConfig> load_ai_config(const std::filesystem::path& settings_dir);
Result<AiConfig> load_ai_config(const AppHandle& app);

// Stores the record under "ai_config" and writes the file. A failed re-read
// or write is VALIDATION_ERROR "Failed to save store: {}"; after a failed
// save the new value stays in the store's memory.
Result<void> save_ai_config(const std::filesystem::path& settings_dir, const AiConfig& config);
Result<void> save_ai_config(const AppHandle& app, const AiConfig& config);

// The commands of the interface's AI settings page.
Result<AiConfig> get_ai_config(const AppHandle& app);
Result<void> set_ai_config(const AppHandle& app, const AiConfig& config);

// The settings check of every AI request: all three texts non-empty (blanks
// count as content); otherwise VALIDATION_ERROR "请先配置 AI API".
Result<void> check_ai_config(const AiConfig& config);

}  // namespace tessaravine::app::ai

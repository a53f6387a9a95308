/*
 * Loads and saves the AI connection record as one value in the settings store. The overloads that
 * take an AppHandle only find the data folder and refuse an empty one; the path overloads do the
 * work, and the two commands forward to the handle versions. check_ai_config() stands apart:
 * neither loading nor saving calls it, so an incomplete record can be stored and read back.
 */
#include "app/ai/ai_config.h"

#include "app/core/settings_store.h"
#include "shared/json/settings_forms.h"

namespace tessaravine::app::ai {

Result<AiConfig> load_ai_config(const std::filesystem::path& settings_dir) {
  auto store = SettingsStore::open(settings_dir / kSettingsFile);
  if (!store.ok()) return AppError::validation("Failed to open store: " + store.error());
  auto stored = (*store)->get(kAiConfigKey);
  // A missing key is no failure, so settings that were never saved read as the defaults.
  if (!stored) return default_ai_config();
  auto config = json::from_value_message<AiConfig>(*stored);
  if (!config.ok()) return AppError::validation(config.error());
  return std::move(config).value();
}

Result<AiConfig> load_ai_config(const AppHandle& app) {
  // Joined to an empty folder, the file name alone would be left, a path relative to the process's
  // working directory.
  if (app.data_dir().empty()) return AppError::validation("Failed to open store: the data folder is not known yet");
  return load_ai_config(app.data_dir());
}

Result<void> save_ai_config(const std::filesystem::path& settings_dir, const AiConfig& config) {
  auto store = SettingsStore::at(settings_dir / kSettingsFile);
  store->set(kAiConfigKey, json::to_value(config));
  auto saved = store->save();
  if (!saved.ok()) return AppError::validation("Failed to save store: " + saved.error());
  return {};
}

Result<void> save_ai_config(const AppHandle& app, const AiConfig& config) {
  if (app.data_dir().empty()) return AppError::validation("Failed to open store: the data folder is not known yet");
  return save_ai_config(app.data_dir(), config);
}

Result<AiConfig> get_ai_config(const AppHandle& app) { return load_ai_config(app); }

Result<void> set_ai_config(const AppHandle& app, const AiConfig& config) { return save_ai_config(app, config); }

Result<void> check_ai_config(const AiConfig& config) {
  if (config.api_url.empty() || config.api_key.empty() || config.model_name.empty()) {
    return AppError::validation("请先配置 AI API");
  }
  return {};
}

}  // namespace tessaravine::app::ai

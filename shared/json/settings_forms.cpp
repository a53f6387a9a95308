/*
 * Offers named, non-template functions that read and write the settings records, and write the
 * import and restore replies. The readers go through from_value_message or from_text_message and
 * return either the record or one error text. The writers pass through to_text or to_value, so the
 * keys, their order and the rules for absent values come from the tables in settings_forms.h and
 * not from here.
 */
#include "shared/json/settings_forms.h"

namespace tessaravine::json {

Result<AiConfig, std::string> ai_config_from_value(const nlohmann::json& value) {
  return from_value_message<AiConfig>(value);
}
// Uses the default TextOptions, so the text must end after the record: a second value behind the
// closing brace makes the read fail.
Result<AiConfig, std::string> ai_config_from_json(std::string_view text) { return from_text_message<AiConfig>(text); }
std::string ai_config_to_json(const AiConfig& config) { return to_text(config); }
// The tree does not keep table order, because nlohmann::json sorts object keys: dumped, it gives
// apiKey, apiUrl, modelName, while ai_config_to_json starts with apiUrl.
nlohmann::json ai_config_to_value(const AiConfig& config) { return to_value(config); }

Result<AiTagsConfig, std::string> ai_tags_config_from_value(const nlohmann::json& value) {
  return from_value_message<AiTagsConfig>(value);
}
Result<AiTagsConfig, std::string> ai_tags_config_from_json(std::string_view text) {
  return from_text_message<AiTagsConfig>(text);
}
std::string ai_tags_config_to_json(const AiTagsConfig& config) { return to_text(config); }
// Use this form to place the settings inside a larger value tree; the text form would end up there
// as a quoted string.
nlohmann::json ai_tags_config_to_value(const AiTagsConfig& config) { return to_value(config); }

Result<AiSummaryConfig, std::string> ai_summary_config_from_value(const nlohmann::json& value) {
  return from_value_message<AiSummaryConfig>(value);
}
Result<AiSummaryConfig, std::string> ai_summary_config_from_json(std::string_view text) {
  return from_text_message<AiSummaryConfig>(text);
}
std::string ai_summary_config_to_json(const AiSummaryConfig& config) { return to_text(config); }
nlohmann::json ai_summary_config_to_value(const AiSummaryConfig& config) { return to_value(config); }

Result<AiTitleConfig, std::string> ai_title_config_from_value(const nlohmann::json& value) {
  return from_value_message<AiTitleConfig>(value);
}
Result<AiTitleConfig, std::string> ai_title_config_from_json(std::string_view text) {
  return from_text_message<AiTitleConfig>(text);
}
std::string ai_title_config_to_json(const AiTitleConfig& config) { return to_text(config); }
nlohmann::json ai_title_config_to_value(const AiTitleConfig& config) { return to_value(config); }

Result<AiFolderConfig, std::string> ai_folder_config_from_value(const nlohmann::json& value) {
  return from_value_message<AiFolderConfig>(value);
}
Result<AiFolderConfig, std::string> ai_folder_config_from_json(std::string_view text) {
  return from_text_message<AiFolderConfig>(text);
}
std::string ai_folder_config_to_json(const AiFolderConfig& config) { return to_text(config); }
nlohmann::json ai_folder_config_to_value(const AiFolderConfig& config) { return to_value(config); }

Result<BackupConfig, std::string> backup_config_from_value(const nlohmann::json& value) {
  return from_value_message<BackupConfig>(value);
}
Result<BackupConfig, std::string> backup_config_from_json(std::string_view text) {
  return from_text_message<BackupConfig>(text);
}
std::string backup_config_to_json(const BackupConfig& config) { return to_text(config); }
// Differs from the compact form in layout alone, so backup_config_from_json reads either one.
std::string backup_config_to_pretty_json(const BackupConfig& config) { return to_text(config, Style::pretty); }

// The two replies have writers but no named readers; their Record tables still let the from_text
// template read them.
std::string import_result_to_json(const ImportResult& result) { return to_text(result); }
std::string restore_result_to_json(const RestoreResult& result) { return to_text(result); }

}  // namespace tessaravine::json

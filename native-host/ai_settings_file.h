#pragma once

// The host's layer over "ai_config.json" in the data folder, the file the
// desktop application's settings store shares. Every read loads the file
// anew; every write rewrites the whole file atomically with one section
// replaced. A file that exists but can't be read or parsed is never
// replaced: the write fails with the load's error. All errors are
// VALIDATION_ERROR.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "native-host/records.h"
#include "shared/util/result.h"

namespace tessaravine::host {

struct AiConfigFile {
  std::optional<AiConfig> ai_config;
  std::optional<AiTagsConfig> ai_tags_config;
  std::optional<AiSummaryConfig> ai_summary_config;
  std::optional<AiFolderConfig> ai_folder_config;
  std::optional<AiTitleConfig> ai_title_config;
  bool operator==(const AiConfigFile&) const = default;
};

// <roaming>/com.tessaravine.app/ai_config.json, or nullopt without a roaming folder.
std::optional<std::filesystem::path> ai_settings_path();

Result<AiConfigFile> load_ai_settings_file();
Result<void> save_ai_settings_file(const AiConfigFile& file);

// Parses the file's text; the error is the reader's description with its position.
Result<AiConfigFile, std::string> parse_ai_settings(std::string_view text);
// The pretty (two-space) text of the file; absent sections left out.
std::string serialize_ai_settings(const AiConfigFile& file);

Result<AiConfig> read_ai_config();
Result<AiTagsConfig> read_ai_tags_config();
Result<AiSummaryConfig> read_ai_summary_config();
Result<AiFolderConfig> read_ai_folder_config();
Result<AiTitleConfig> read_ai_title_config();

Result<void> write_ai_tags_config(const AiTagsConfig& config);
Result<void> write_ai_summary_config(const AiSummaryConfig& config);
Result<void> write_ai_folder_config(const AiFolderConfig& config);

// The connection settings a read gives when the file has none: the public
// endpoint, no key, "gpt-4o-mini". (The feature sections fall back to
// shared/ai/feature_defaults.h.)
AiConfig default_ai_config();

}  // namespace tessaravine::host

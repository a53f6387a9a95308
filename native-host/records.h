#pragma once

// The host's settings and folder records. The AI settings records have no
// defaults of their own: every field is required wherever one is read; what
// a missing section of the settings file gives is the settings file's
// business (ai_settings_file.h). Plain values with no shared state.

#include <cstdint>
#include <optional>
#include <string>

#include "shared/models/ai_feature_config.h"
#include "shared/models/bookmark.h"
#include "shared/models/settings.h"

namespace tessaravine::host {

// The settings records are the shared ones.
using ::tessaravine::AiConfig;

// Usable connection settings: all three texts non-empty (blanks count).
inline bool usable(const AiConfig& config) {
  return !config.api_url.empty() && !config.api_key.empty() && !config.model_name.empty();
}

using ::tessaravine::AiFolderConfig;
using ::tessaravine::AiSummaryConfig;
using ::tessaravine::AiTagsConfig;
using ::tessaravine::AiTitleConfig;

// One folder of a space as the host lists it.
using ::tessaravine::FolderInfo;

// Where the AI client suggests filing a page.
struct FolderSuggestion {
  std::string suggestion_type;  // "existing" or "new"
  std::optional<std::string> folder_id;
  std::string folder_path;
  std::optional<std::string> new_folder_name;
  std::optional<std::string> parent_id;
  std::optional<std::string> reason;
  bool operator==(const FolderSuggestion&) const = default;
};

}  // namespace tessaravine::host

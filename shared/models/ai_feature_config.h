#pragma once

#include <cstdint>
#include <string>

namespace tessaravine {

// Tag suggestion settings (settings store key "ai_tags_config").
struct AiTagsConfig {
  bool enabled = false;
  std::uint8_t max_tags = 0;
  bool only_existing_tags = false;
  std::string language;

  bool operator==(const AiTagsConfig&) const = default;
};

// Summary suggestion settings ("ai_summary_config").
struct AiSummaryConfig {
  bool auto_generate = false;
  std::string language;

  bool operator==(const AiSummaryConfig&) const = default;
};

// Title generation settings ("ai_title_config").
struct AiTitleConfig {
  bool enabled = false;
  bool auto_generate = false;
  std::string language;

  bool operator==(const AiTitleConfig&) const = default;
};

// Folder suggestion settings ("ai_folder_config").
struct AiFolderConfig {
  bool enabled = false;
  std::string language;

  bool operator==(const AiFolderConfig&) const = default;
};

}  // namespace tessaravine

#pragma once

#include <cstdint>
#include <string>

// The settings records of the four AI features, as plain data. Their JSON
// forms live with the other settings records; their defaults (used wherever
// none is stored) are in shared/ai/feature_defaults.h.
// Plain values with no shared state.
namespace tessaravine {

// Tag suggestion.
struct AiTagsConfig {
  bool enabled = false;
  std::uint8_t max_tags = 0;
  bool only_existing_tags = false;
  std::string language;

  bool operator==(const AiTagsConfig&) const = default;
};

// Summary suggestion.
struct AiSummaryConfig {
  bool auto_generate = false;
  std::string language;

  bool operator==(const AiSummaryConfig&) const = default;
};

// Title generation.
struct AiTitleConfig {
  bool enabled = false;
  bool auto_generate = false;
  std::string language;

  bool operator==(const AiTitleConfig&) const = default;
};

// Folder suggestion.
struct AiFolderConfig {
  bool enabled = false;
  std::string language;

  bool operator==(const AiFolderConfig&) const = default;
};

}  // namespace tessaravine

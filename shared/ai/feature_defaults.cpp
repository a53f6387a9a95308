#include "shared/ai/feature_defaults.h"

namespace tessaravine {

AiTagsConfig default_ai_tags_config() {
  return {.enabled = false, .max_tags = 3, .only_existing_tags = false, .language = "system"};
}

AiSummaryConfig default_ai_summary_config() { return {.auto_generate = false, .language = "system"}; }

AiTitleConfig default_ai_title_config() {
  return {.enabled = false, .auto_generate = false, .language = "system"};
}

AiFolderConfig default_ai_folder_config() { return {.enabled = false, .language = "system"}; }

}  // namespace tessaravine

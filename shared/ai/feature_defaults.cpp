/*
 * Builds every record afresh from literals and returns it by value, so a change to one result
 * never reaches a later call.
 */
#include "shared/ai/feature_defaults.h"

namespace tessaravine {

// The named initialisers must keep the record's declaration order, or this stops compiling.
AiTagsConfig default_ai_tags_config() {
  return {.enabled = false, .max_tags = 3, .only_existing_tags = false, .language = "system"};
}

AiSummaryConfig default_ai_summary_config() { return {.auto_generate = false, .language = "system"}; }

AiTitleConfig default_ai_title_config() { return {.enabled = false, .auto_generate = false, .language = "system"}; }

AiFolderConfig default_ai_folder_config() { return {.enabled = false, .language = "system"}; }

AiConfig default_ai_config() {
  return {.api_url = "https://api.openai.com/v1", .api_key = "", .model_name = "gpt-4o-mini"};
}

}  // namespace tessaravine

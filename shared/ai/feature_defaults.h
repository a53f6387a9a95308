#pragma once

#include "shared/models/ai_feature_config.h"

// The values used wherever one of the AI feature records is needed and none
// is stored: every feature off, every language "system".
namespace tessaravine {

AiTagsConfig default_ai_tags_config();        // maxTags 3
AiSummaryConfig default_ai_summary_config();
AiTitleConfig default_ai_title_config();
AiFolderConfig default_ai_folder_config();

}  // namespace tessaravine

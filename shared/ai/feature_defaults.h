#pragma once

#include "shared/models/ai_feature_config.h"
#include "shared/models/settings.h"

// The values used wherever one of the AI feature records is needed and none
// is stored: every feature off, every language "system".
// Stateless; safe from any thread.
namespace tessaravine {

AiTagsConfig default_ai_tags_config();  // maxTags 3
AiSummaryConfig default_ai_summary_config();
AiTitleConfig default_ai_title_config();
AiFolderConfig default_ai_folder_config();

// The connection settings used while none are stored: the public endpoint,
// no key, "gpt-4o-mini". The desktop application and the browser host share it.
AiConfig default_ai_config();

}  // namespace tessaravine

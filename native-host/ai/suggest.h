#pragma once

// The host's four AI operations. Each builds its prompts, makes one
// chat-completion request and turns the answer into its result. They read no
// files and no database and keep nothing between calls; every failure is a
// VALIDATION_ERROR. Safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native-host/ai/prompts.h"
#include "native-host/records.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::host::ai {

struct PageInfo {
  std::string title;
  std::string url;
  std::optional<std::string> description;
  std::optional<std::string> browser_locale;
};

Result<std::vector<std::string>> suggest_tags(const AiConfig& config, const AiTagsConfig& tags, const PageInfo& page,
                                              const std::vector<std::string>& existing_tags,
                                              const net::HttpOptions& http = {});
Result<std::string> suggest_summary(const AiConfig& config, const AiSummaryConfig& summary, const PageInfo& page,
                                    const net::HttpOptions& http = {});
Result<FolderSuggestion> suggest_folder(const AiConfig& config, const AiFolderConfig& folder, const PageInfo& page,
                                        std::vector<FolderInfo> folders, const net::HttpOptions& http = {});
Result<std::string> generate_title(const AiConfig& config, const AiTitleConfig& title, std::string_view url,
                                   const std::optional<std::string>& current_title, const net::HttpOptions& http = {});

// The answer's array of tag texts: from the first "[" to the last "]"; blank
// entries skipped (others kept untrimmed); at most max_tags.
Result<std::vector<std::string>> extract_tag_list(std::string_view answer, std::uint8_t max_tags);

// The answer's object (first "{" to last "}") matched against the folders.
Result<FolderSuggestion> parse_folder_suggestion(std::string_view answer, const FolderPathMap& paths);

}  // namespace tessaravine::host::ai

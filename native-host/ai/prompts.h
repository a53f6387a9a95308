#pragma once

// Prompt texts and answer clean-up of the host's tag, summary and folder
// suggestions. Language codes: exactly "zh" selects Chinese, anything else
// English. The tag user message and the title texts are the shared ones
// (shared/ai/tag_prompts.h, shared/ai/title_prompts.h).
// Stateless; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native-host/records.h"
#include "shared/ai/tag_prompts.h"

namespace tessaravine::host::ai {

// The tag system message. Rules 6 and 7 (choose only from the given names)
// follow whenever only_existing is set, also for an empty list.
std::string build_tags_system_prompt(std::string_view language, std::uint8_t max_tags, bool only_existing,
                                     const std::vector<std::string>& existing_names);

std::string build_summary_system_prompt(std::string_view language);
// The description counts only when its trimmed form is longer than 10 bytes.
std::string build_summary_user_message(std::string_view title, std::string_view url,
                                       const std::optional<std::string>& description, std::string_view language);
// Trims white space, then runs of ", ' and ` at both ends, then white space.
std::string clean_summary_text(std::string_view answer);

// Folder id -> " / "-joined path of titles from the top level down, one
// entry per id, in the order the ids first appear in the folder list (so
// prompts and matching are repeatable).
using FolderPathMap = std::vector<std::pair<std::string, std::string>>;
FolderPathMap build_folder_path_map(const std::vector<FolderInfo>& folders);
std::string build_folder_system_prompt(std::string_view language, const FolderPathMap& paths);

}  // namespace tessaravine::host::ai

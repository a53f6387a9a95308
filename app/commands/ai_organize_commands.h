#pragma once

// The commands of the AI organisation: the one-pass analysis, the two phases
// of the large organisation (folder structure, brief list, one batch of
// assignments) and the two applies. Bodies run on the runtime's workers; the
// database lock is held only while rows are read or an apply writes, never
// while a chat-completion request is under way.

#include <optional>
#include <string>
#include <vector>

#include "app/commands/bridge.h"
#include "app/core/app_handle.h"
#include "app/core/db_state.h"
#include "shared/models/ai_organize.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// Most bookmarks one one-pass analysis handles.
inline constexpr std::size_t kMaxAnalyzedBookmarks = 150;

Result<OrganizeResult> ai_organize_analyze(const AppHandle& app, DbState& db,
                                           const std::vector<std::string>& bookmark_ids, const std::string& locale,
                                           const net::HttpOptions& http = {});
Result<Phase1Result> ai_organize_phase1(const AppHandle& app, DbState& db, const std::vector<std::string>& bookmark_ids,
                                        const std::string& locale, const net::HttpOptions& http = {});
Result<std::vector<BookmarkBrief>> get_bookmarks_brief_for_analysis(DbState& db,
                                                                    const std::vector<std::string>& bookmark_ids);
Result<Phase2Result> ai_organize_phase2_batch(const AppHandle& app, const Phase2Input& input,
                                              const std::string& locale, const net::HttpOptions& http = {});
// An empty parent id counts as none: the tree is built at the top level.
Result<OrganizeApplyResult> ai_organize_apply(DbState& db, const OrganizeResult& result,
                                              const std::optional<std::string>& parent_id,
                                              const std::string& space_id);
Result<OrganizeApplyResult> ai_organize_apply_two_phase(DbState& db, const TwoPhaseOrganizeResult& result,
                                                        const std::optional<std::string>& parent_id,
                                                        const std::string& space_id);

// Adds the six commands above with their argument keys ("bookmarkIds",
// "locale", "input", "result", "parentId", "spaceId").
void add_ai_organize_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

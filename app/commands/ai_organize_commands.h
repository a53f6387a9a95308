#pragma once

// The commands of the AI organisation: the one-pass analysis, the two phases
// of the large organisation (folder structure, brief list, one batch of
// assignments), the two applies and the cancel of the requests under way.
//
// Threads: bodies start on a runtime worker. The three that ask the service
// return once their request is sent and answer later from the runtime; no
// thread waits for the service, so any number may be under way. The
// database lock is held only while rows are read or an apply writes, never
// while a chat-completion request is under way. The cancel may come from any
// thread.

#include <optional>
#include <string>
#include <vector>

#include "app/ai/chat.h"
#include "app/commands/bridge.h"
#include "app/commands/command_frame.h"
#include "app/core/app_handle.h"
#include "app/core/db_state.h"
#include "shared/models/ai_organize.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// Most bookmarks one one-pass analysis handles.
inline constexpr std::size_t kMaxAnalyzedBookmarks = 150;

// The three steps that ask the service answer through `answer`, once.
void ai_organize_analyze(const AppHandle& app, DbState& db, const std::vector<std::string>& bookmark_ids,
                         const std::string& locale, Answer<OrganizeResult> answer,
                         const net::HttpOptions& http = ai::chat_http_options());
void ai_organize_phase1(const AppHandle& app, DbState& db, const std::vector<std::string>& bookmark_ids,
                        const std::string& locale, Answer<Phase1Result> answer,
                        const net::HttpOptions& http = ai::chat_http_options());
Result<std::vector<BookmarkBrief>> get_bookmarks_brief_for_analysis(DbState& db,
                                                                    const std::vector<std::string>& bookmark_ids);
void ai_organize_phase2_batch(const AppHandle& app, const Phase2Input& input, const std::string& locale,
                              Answer<Phase2Result> answer, const net::HttpOptions& http = ai::chat_http_options());
// Ends every organisation request under way (and any started but not yet
// sent) at once: each answers "AI 请求失败: http error: ...: request cancelled".
void cancel_ai_organize(const AppHandle& app);
// An empty parent id counts as none: the tree is built at the top level.
Result<OrganizeApplyResult> ai_organize_apply(DbState& db, const OrganizeResult& result,
                                              const std::optional<std::string>& parent_id, const std::string& space_id);
Result<OrganizeApplyResult> ai_organize_apply_two_phase(DbState& db, const TwoPhaseOrganizeResult& result,
                                                        const std::optional<std::string>& parent_id,
                                                        const std::string& space_id);

// Adds the six commands above with their argument keys ("bookmarkIds",
// "locale", "input", "result", "parentId", "spaceId"), and
// `ai_organize_cancel` (no arguments, answers null).
void add_ai_organize_commands(CommandRegistry& registry);

}  // namespace tessaravine::app::commands

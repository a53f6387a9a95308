#pragma once

// The service steps of the AI organisation: one chat-completion request per
// step (one-pass analysis, phase-1 folder structure, phase-2 batch), logged
// step by step under "tessaravine_app_lib::ai::service", and the reply read
// into its record. No database work happens here.
//
// Threads: each step is started from any thread and holds none while the
// service answers; the reply is read and `done` runs on `executor` (the
// runtime). Any number of steps may be under way at once; each returns its
// ChatCall, which any thread may cancel.

#include <boost/asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/ai/chat.h"
#include "app/ai/organize_prompts.h"
#include "shared/models/ai_organize.h"
#include "shared/models/settings.h"
#include "shared/net/http_client.h"
#include "shared/util/result.h"

namespace tessaravine::app::ai {

template <class T>
using Done = std::function<void(Result<T>)>;

// One request of the organisation: `tag` ("[AI 整理]", "[AI 阶段1]",
// "[AI 阶段2]") begins each log line. The first choice's content (possibly
// empty), or VALIDATION_ERROR "AI 请求失败: {}" / "AI 未返回有效内容".
std::shared_ptr<ChatCall> organize_chat_call(std::string_view tag, const AiConfig& config, std::string_view system_text,
                                             std::string_view user_text, float temperature,
                                             const net::HttpOptions& http, boost::asio::any_io_executor executor,
                                             Done<std::string> done);

// One-pass suggestion for the bookmarks, at temperature 0.3.
std::shared_ptr<ChatCall> analyze_bookmarks(const AiConfig& config, const std::vector<BookmarkDetail>& bookmarks,
                                            std::string_view locale, const net::HttpOptions& http,
                                            boost::asio::any_io_executor executor, Done<OrganizeResult> done);
// Phase 1: the folder structure for the briefs, at temperature 0.3.
std::shared_ptr<ChatCall> generate_folder_structure(const AiConfig& config, const std::vector<BookmarkBrief>& briefs,
                                                    std::string_view locale, const net::HttpOptions& http,
                                                    boost::asio::any_io_executor executor, Done<Phase1Result> done);
// Phase 2: one batch of briefs assigned to the given folder paths, at 0.2.
std::shared_ptr<ChatCall> assign_bookmarks_batch(const AiConfig& config, const Phase2Input& input,
                                                 std::string_view locale, const net::HttpOptions& http,
                                                 boost::asio::any_io_executor executor, Done<Phase2Result> done);

}  // namespace tessaravine::app::ai

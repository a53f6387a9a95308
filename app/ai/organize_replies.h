#pragma once

// Reading the organisation records out of the chat-completion service's
// replies, and the domain shown for a bookmark in the two-phase requests.
// Pure functions of their arguments (the phase parsers also log a failure),
// safe from any thread.

#include <string>
#include <string_view>

#include "shared/models/ai_organize.h"
#include "shared/util/result.h"

namespace tessaravine::app::ai {

// The JSON text inside a reply: the body of a fence marked json, else of the
// first fenced block, else the span from the first "{" to the last "}",
// else the whole reply trimmed. Never fails; a reply without JSON is handed
// on whole and fails in the reader.
std::string_view extract_json_block(std::string_view content);

// VALIDATION_ERROR "解析 AI 响应失败: {}. 原始内容: {}" (the reader's
// description and the extracted text) when the reply holds no OrganizeResult.
Result<OrganizeResult> parse_organize_response(std::string_view content);
// VALIDATION_ERROR "解析 AI 响应失败: {}" with the reader's description; the
// extracted text goes to the error log line only.
Result<Phase1Result> parse_phase1_response(std::string_view content);
Result<Phase2Result> parse_phase2_response(std::string_view content);

// The host part of a URL ("https://a.b:8080/x?y" gives "a.b"); only the
// exact lower-case "https://", "http://" and "//" prefixes are removed.
// "unknown" when nothing is left.
std::string extract_domain(std::string_view url);

// Number of characters (not bytes) of UTF-8 text, and its first `count`
// characters, as the service's log lines report them.
std::size_t character_count(std::string_view text);
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace tessaravine::app::ai

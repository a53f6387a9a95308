#pragma once

// What the local API's tag suggestion adds to the shared tag texts
// (shared/ai/tag_prompts.h): its choice of language and its wording of an
// answer that holds no tag list. Pure functions of their arguments, safe from
// any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine::app::api {

// The tags of the reply, as read_tag_answer reads them. Failures:
// "AI 响应中未找到有效的 JSON 数组", or "解析标签失败: {}" with the JSON
// reader's text.
Result<std::vector<std::string>, std::string> parse_tag_suggestions(std::string_view reply, std::uint8_t max_tags);

// "zh" or "en" from the tag setting's language and the request's locale; no
// locale means Chinese here.
std::string tag_language(std::string_view setting, const std::optional<std::string>& locale);

}  // namespace tessaravine::app::api

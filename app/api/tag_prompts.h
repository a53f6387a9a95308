#pragma once

// The texts of a tag-suggestion request: the system and user messages, the
// reading of the model's reply, and the choice of language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine::app::api {

// "zh" gives the Chinese texts, any other code the English ones.
std::string build_tag_suggestion_system_prompt(std::string_view language, std::uint8_t max_tags,
                                               bool only_existing_tags, const std::vector<std::string>& existing);

std::string build_tag_suggestion_user_prompt(std::string_view title, std::string_view url,
                                             const std::optional<std::string>& description,
                                             std::string_view language);

// The tags of the reply: the JSON array from the first '[' to the last ']',
// its entries that aren't blank (kept untrimmed), at most `max_tags`.
// `parse_array` reads the span as a list of texts or fails with the JSON
// reader's text.
using StringArrayParser = Result<std::vector<std::string>, std::string> (*)(std::string_view);
Result<std::vector<std::string>, std::string> parse_tag_suggestions(std::string_view reply, std::uint8_t max_tags,
                                                                    StringArrayParser parse_array);

// "zh" or "en" from the tag setting's language and the request's locale.
std::string tag_language(std::string_view setting, const std::optional<std::string>& locale);

// The names written as a bracketed list of quoted, escaped texts:
// ["a", "b\"c"].
std::string quoted_list(const std::vector<std::string>& names);

// Removes the characters of the Unicode White_Space property at both ends.
std::string_view trim_unicode_space(std::string_view text);

// A generated title: trimmed, straight double quotes removed at both ends,
// trimmed again.
std::string clean_generated_title(std::string_view reply);

}  // namespace tessaravine::app::api

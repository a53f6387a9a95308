#pragma once

// Text rules of the store under the names its operations use; each is the
// shared helper of the same purpose in shared/util/text.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaravine::db {

// Removes the characters of the Unicode White_Space property from both ends.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing (language-neutral rules).
std::string lower_case_full(std::string_view text);

// "text" with quotation marks, backslashes and control characters escaped
// (debug_quoted).
std::string trace_quoted(std::string_view text);
// ["a", "b"]
std::string trace_list(const std::vector<std::string>& items);
// None, or Some("text")
std::string trace_optional(const std::optional<std::string>& value);
// None, or Some(["a", "b"])
std::string trace_optional(const std::optional<std::vector<std::string>>& value);

}  // namespace tessaravine::db

/*
 * Passes each call on unchanged to a text helper of the enclosing namespace.
 */
#include "shared/db/store_text.h"

#include "shared/util/text.h"

namespace tessaravine::db {

// The qualified name matters: unqualified, the call would find this function itself and never end.
// The same goes for lower_case_full.
std::string_view trim_white_space(std::string_view text) { return tessaravine::trim_white_space(text); }

std::string lower_case_full(std::string_view text) { return tessaravine::lower_case_full(text); }

std::string trace_quoted(std::string_view text) { return debug_quoted(text); }

std::string trace_list(const std::vector<std::string>& items) { return debug_list(items); }

std::string trace_optional(const std::optional<std::string>& value) { return debug_optional(value); }

std::string trace_optional(const std::optional<std::vector<std::string>>& value) { return debug_optional(value); }

}  // namespace tessaravine::db

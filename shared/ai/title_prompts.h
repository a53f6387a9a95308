#pragma once

#include <optional>
#include <string>
#include <string_view>

// The two messages of a title-generation request to the chat-completion
// service. Inputs are used as given: nothing is trimmed, escaped or cut.
// Stateless; safe from any thread.
namespace tessaravine {

// The system message. `language` "chinese" or "english" (exact) asks for
// that language; anything else keeps the language of the original title.
std::string build_title_system_prompt(std::string_view language);

// The user message: the URL and the current title when there is a non-empty
// one (blanks count as a title), else the URL alone.
std::string build_title_user_prompt(std::string_view url, const std::optional<std::string>& current_title);

// The title in the service's answer: Unicode white space trimmed, straight
// double quotes removed at both ends, trimmed again. Apostrophes and
// backquotes stay.
std::string clean_generated_title(std::string_view answer);

}  // namespace tessaravine

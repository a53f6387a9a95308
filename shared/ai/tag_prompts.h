#pragma once

// The texts of a tag-suggestion request to the chat-completion service, as
// both the local HTTP API and the browser host send them, and the reading of
// the tag list out of the answer. Language codes: exactly "zh" selects the
// Chinese texts, any other code the English ones.
// Stateless; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine {

// Rules 6 and 7 ("choose only from these tags, else answer []") are added
// when only existing tags may be suggested. This says what happens when the
// space has no tags at all.
enum class NoExistingTags {
  drop_rules,  // the eight base lines alone
  keep_rules,  // the two rules all the same, the list written as []
};

// The system message: the base rules with `max_tags` in rule 1, then rules 6
// and 7 with the names in the order given.
std::string build_tag_suggestion_system_prompt(std::string_view language, std::uint8_t max_tags,
                                               bool only_existing_tags, const std::vector<std::string>& existing,
                                               NoExistingTags when_none);

// "Page Title: {}\nURL: {}" (or the Chinese labels), then a description line
// whenever a description is given, an empty one included. Nothing trimmed.
std::string build_tag_suggestion_user_prompt(std::string_view title, std::string_view url,
                                             const std::optional<std::string>& description, std::string_view language);

// Why an answer holds no tag list; the callers word the failure.
struct TagAnswerError {
  enum class Kind {
    no_array,    // no '[' or no ']' after it
    unreadable,  // the span isn't one JSON array of texts: `reader_text`
  };
  Kind kind = Kind::no_array;
  std::string reader_text;  // the JSON reader's text, "... at line L column C"
};

// The tags of an answer: the span from its first '[' to its last ']' read as
// a JSON array of texts; entries that are blank (Unicode white space) are
// skipped, the others kept untrimmed, at most `max_tags` of them.
Result<std::vector<std::string>, TagAnswerError> read_tag_answer(std::string_view answer, std::uint8_t max_tags);

}  // namespace tessaravine

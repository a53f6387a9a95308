#pragma once

// The texts of the three organisation requests to the chat-completion
// service: the fixed system prompts in English and Chinese and the builders
// of the user messages. Pure functions of their arguments, safe from any
// thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/models/ai_organize.h"

namespace tessaravine::app::ai {

// One bookmark as the one-pass request lists it.
struct BookmarkDetail {
  std::string id;
  std::string title;
  std::string url;          // empty when the bookmark has none
  std::string folder_path;  // titles of its folders joined by "/", empty at the top level
  std::optional<std::string> description;

  bool operator==(const BookmarkDetail&) const = default;
};

// English when the locale's first two bytes are exactly "en" ("en-US"
// included); Chinese for everything else ("EN", "e", "", "zh-CN").
bool is_english_locale(std::string_view locale);

std::string_view organize_system_prompt(std::string_view locale);
std::string_view phase1_system_prompt(std::string_view locale);
std::string_view phase2_system_prompt(std::string_view locale);

// Texts are inserted as they are: no escaping, trimming or shortening.
std::string build_organize_user_prompt(const std::vector<BookmarkDetail>& bookmarks, std::string_view locale);
std::string build_phase1_user_prompt(const std::vector<BookmarkBrief>& briefs, std::string_view locale);
std::string build_phase2_user_prompt(const Phase2Input& input, std::string_view locale);

}  // namespace tessaravine::app::ai

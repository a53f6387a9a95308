/*
 * Defines the record that carries a request's outcome from its handling to the output. Code fills
 * it through the static factories, and to_json turns it into the text that message.cpp frames. The
 * request loop also reads success and bookmark from it to decide whether the desktop application
 * gets a notice.
 */
#pragma once

// The host's one reply per request. "success" and "message" are always
// written; of the optional fields only those set (at most one payload).
// Plain values; writing one is stateless.

#include <optional>
#include <string>
#include <vector>

#include "native-host/records.h"
#include "shared/models/bookmark.h"
#include "shared/models/space.h"
#include "shared/models/tag.h"

namespace tessaravine::host {

struct NativeResponse {
  // False by default, so a reply that nobody filled in does not pass for a success.
  bool success = false;
  std::string message;
  std::optional<Bookmark> bookmark;
  // Three states: unset when the request was no URL check, otherwise the answer. A set false is
  // still written.
  std::optional<bool> exists;
  std::optional<std::vector<FolderInfo>> folders;
  std::optional<std::vector<TagWithCount>> tags;
  std::optional<std::vector<Space>> spaces;
  std::optional<AiTagsConfig> ai_tags_config;
  // Names only, whereas tags holds the space's tags with their counts.
  std::optional<std::vector<std::string>> suggested_tags;
  std::optional<AiSummaryConfig> ai_summary_config;
  std::optional<std::string> suggested_summary;
  std::optional<AiFolderConfig> ai_folder_config;
  std::optional<FolderSuggestion> suggested_folder;
  std::optional<FolderInfo> created_folder;
  std::optional<AiTitleConfig> ai_title_config;
  std::optional<std::string> generated_title;
  // Set only by pong.
  std::optional<bool> is_dev;

  // The factories keep flag, message and payload in step; setting members by hand can break the
  // rule of one payload.
  static NativeResponse pong(bool is_dev);
  static NativeResponse spaces_list(std::vector<Space> spaces);
  static NativeResponse folders_list(std::vector<FolderInfo> folders);
  static NativeResponse tags_list(std::vector<TagWithCount> tags);
  static NativeResponse url_check(bool exists);
  static NativeResponse bookmark_saved(std::string message, Bookmark bookmark);
  static NativeResponse folder_created(FolderInfo folder);
  static NativeResponse ai_tags(AiTagsConfig config);
  static NativeResponse tags_suggested(std::vector<std::string> tags);
  static NativeResponse ai_summary(AiSummaryConfig config);
  static NativeResponse summary_generated(std::string summary);
  static NativeResponse ai_folder(AiFolderConfig config);
  static NativeResponse folder_suggested(FolderSuggestion suggestion);
  static NativeResponse ai_title(AiTitleConfig config);
  static NativeResponse title_generated(std::string title);
  static NativeResponse ok(std::string message);
  static NativeResponse error(std::string message);

  // The compact JSON text of the reply.
  std::string to_json() const;
};

}  // namespace tessaravine::host

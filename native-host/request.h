#pragma once

// One request of the browser extension. "action" names the variant; the
// other members carry its fields. Plain values; reading one is stateless.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "native-host/records.h"
#include "shared/util/result.h"

namespace tessaravine::host {

namespace request {
struct SaveBookmark {
  std::string url;
  std::string title;
  std::optional<std::string> favicon;
  std::optional<std::string> parent_id;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> description;
  std::optional<std::string> og_image;
  std::optional<std::string> space_id;
};
struct CheckUrl {
  std::string url;
  std::optional<std::string> space_id;
};
struct Ping {};
struct GetSpaces {};
struct GetFolders {
  std::optional<std::string> space_id;
};
struct GetTags {
  std::optional<std::string> space_id;
};
struct GetAiTagsConfig {};
struct SetAiTagsConfig {
  AiTagsConfig config;
};
struct SuggestTags {
  std::string title;
  std::string url;
  std::optional<std::string> description;
  std::optional<std::string> space_id;
  std::optional<std::string> browser_locale;
};
struct GetAiSummaryConfig {};
struct SetAiSummaryConfig {
  AiSummaryConfig config;
};
struct SuggestSummary {
  std::string title;
  std::string url;
  std::optional<std::string> description;
  std::optional<std::string> browser_locale;
};
struct GetAiFolderConfig {};
struct SetAiFolderConfig {
  AiFolderConfig config;
};
struct SuggestFolder {
  std::string title;
  std::string url;
  std::optional<std::string> description;
  std::optional<std::string> space_id;
  std::optional<std::string> browser_locale;
};
struct CreateFolder {
  std::optional<std::string> parent_id;
  std::string title;
  std::optional<std::string> space_id;
};
struct GetAiTitleConfig {};
struct GenerateTitle {
  std::string url;
  std::optional<std::string> current_title;
};
}  // namespace request

// The variants in their fixed order (the order of the "unknown variant" list).
using NativeRequest =
    std::variant<request::SaveBookmark, request::CheckUrl, request::Ping, request::GetSpaces, request::GetFolders,
                 request::GetTags, request::GetAiTagsConfig, request::SetAiTagsConfig, request::SuggestTags,
                 request::GetAiSummaryConfig, request::SetAiSummaryConfig, request::SuggestSummary,
                 request::GetAiFolderConfig, request::SetAiFolderConfig, request::SuggestFolder, request::CreateFolder,
                 request::GetAiTitleConfig, request::GenerateTitle>;

// Reads one frame's payload. The error is the reader's message text.
Result<NativeRequest, std::string> parse_request(std::string_view payload);

}  // namespace tessaravine::host

/*
 * Asks a chat model about a page and turns its free text into a typed result. Each operation
 * builds a system and a user prompt, makes one chat_completion call, returns that call's error
 * unchanged if it failed, and otherwise hands the answer to a parser or cleaner. The two parsers
 * need only the answer text and a limit or folder map, so they can run without a request.
 */
#include "native-host/ai/suggest.h"

#include "native-host/ai/chat.h"
#include "native-host/ai/replies.h"
#include "shared/ai/tag_prompts.h"
#include "shared/ai/title_prompts.h"
#include "shared/util/text.h"

namespace tessaravine::host::ai {
namespace {

constexpr float kTemperature = 0.3f;

// Gives the name after the last " / ", whose three characters the + 3 skips: "Work / Docs / API"
// gives "API". A path without that separator comes back whole, and a slash without spaces around
// it doesn't split.
std::string last_segment(const std::string& path) {
  auto pos = path.rfind(" / ");
  return pos == std::string::npos ? path : path.substr(pos + 3);
}

}  // namespace

Result<std::vector<std::string>> extract_tag_list(std::string_view answer, std::uint8_t max_tags) {
  auto tags = read_tag_answer(answer, max_tags);
  if (tags.ok()) return std::move(tags).value();
  if (tags.error().kind == TagAnswerError::Kind::no_array) {
    return AppError::validation("No JSON array found in response");
  }
  return AppError::validation("Failed to parse tags: " + tags.error().reader_text);
}

Result<FolderSuggestion> parse_folder_suggestion(std::string_view answer, const FolderPathMap& paths) {
  // Searching from both ends drops prose or a code fence around the object and keeps nested braces
  // inside it. The close < open test catches text such as "} then {", where the length below would
  // wrap around.
  auto open = answer.find('{');
  auto close = answer.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return AppError::validation("No JSON object found in response");
  }
  auto read = read_folder_response(answer.substr(open, close - open + 1));
  if (!read.ok()) return AppError::validation("Failed to parse folder suggestion: " + read.error());
  AiFolderResponse& response = *read;

  FolderSuggestion suggestion;
  suggestion.reason = std::move(response.reason);
  if (response.type == "existing") {
    // Exact paths are tried over the whole map first. Otherwise the looser pass could stop at
    // "Work" when the answer names "Work / Docs" and both exist.
    for (const auto& [id, path] : paths) {
      if (path == response.path) {
        suggestion.suggestion_type = "existing";
        suggestion.folder_id = id;
        suggestion.folder_path = response.path;
        return suggestion;
      }
    }
    // Now case is ignored and either path may contain the other: "docs" finds "Work / Docs", and
    // so does "Work / Docs / API". The first hit in the map's order wins, and the folder's own
    // path, not the answer's spelling, goes into the result.
    const std::string wanted = lower_case_full(response.path);
    for (const auto& [id, path] : paths) {
      const std::string have = lower_case_full(path);
      if (have.find(wanted) != std::string::npos || wanted.find(have) != std::string::npos) {
        suggestion.suggestion_type = "existing";
        suggestion.folder_id = id;
        suggestion.folder_path = path;
        return suggestion;
      }
    }
    // The answer claims an existing folder but none matches, so it is offered as a new one.
    // parent_id is left unset on this path.
    suggestion.suggestion_type = "new";
    suggestion.new_folder_name = last_segment(response.path);
    suggestion.folder_path = std::move(response.path);
    return suggestion;
  }

  // Every type other than "existing" is treated as a new folder.
  suggestion.suggestion_type = "new";
  suggestion.new_folder_name =
      response.new_folder_name ? std::move(*response.new_folder_name) : last_segment(response.path);
  // The parent must match exactly: "Work / Docs / API" looks for "Work / Docs". Without a match
  // parent_id stays unset.
  if (auto pos = response.path.rfind(" / "); pos != std::string::npos) {
    const std::string parent = response.path.substr(0, pos);
    for (const auto& [id, path] : paths) {
      if (path == parent) {
        suggestion.parent_id = id;
        break;
      }
    }
  }
  // Moved last, because the name and the parent lookup read response.path.
  suggestion.folder_path = std::move(response.path);
  return suggestion;
}

Result<std::vector<std::string>> suggest_tags(const AiConfig& config, const AiTagsConfig& tags, const PageInfo& page,
                                              const std::vector<std::string>& existing_tags,
                                              const net::HttpOptions& http) {
  const std::string language = resolve_ai_language(tags.language, page.browser_locale);
  const std::string system = build_tags_system_prompt(language, tags.max_tags, tags.only_existing_tags, existing_tags);
  const std::string user = build_tag_suggestion_user_prompt(page.title, page.url, page.description, language);
  auto answer = chat_completion(config, system, user, kTemperature, 100, http);
  if (!answer.ok()) return std::move(answer).error();
  // max_tags went into the prompt, but a model may return more, so the limit is enforced again
  // here.
  return extract_tag_list(*answer, tags.max_tags);
}

Result<std::string> suggest_summary(const AiConfig& config, const AiSummaryConfig& summary, const PageInfo& page,
                                    const net::HttpOptions& http) {
  const std::string language = resolve_ai_language(summary.language, page.browser_locale);
  auto answer = chat_completion(config, build_summary_system_prompt(language),
                                build_summary_user_message(page.title, page.url, page.description, language),
                                kTemperature, 100, http);
  if (!answer.ok()) return std::move(answer).error();
  return clean_summary_text(*answer);
}

Result<FolderSuggestion> suggest_folder(const AiConfig& config, const AiFolderConfig& folder, const PageInfo& page,
                                        std::vector<FolderInfo> folders, const net::HttpOptions& http) {
  const std::string language = resolve_ai_language(folder.language, page.browser_locale);
  // One map serves both the prompt and the matching, so the answer is checked against the same
  // paths the prompt was built from.
  const FolderPathMap paths = build_folder_path_map(folders);
  auto answer = chat_completion(config, build_folder_system_prompt(language, paths),
                                build_tag_suggestion_user_prompt(page.title, page.url, page.description, language),
                                kTemperature, 200, http);
  if (!answer.ok()) return std::move(answer).error();
  return parse_folder_suggestion(*answer, paths);
}

Result<std::string> generate_title(const AiConfig& config, const AiTitleConfig& title, std::string_view url,
                                   const std::optional<std::string>& current_title, const net::HttpOptions& http) {
  // No browser locale is at hand here, so the configured language goes to the prompt unresolved.
  auto answer = chat_completion(config, build_title_system_prompt(title.language),
                                build_title_user_prompt(url, current_title), kTemperature, 100, http);
  if (!answer.ok()) return std::move(answer).error();
  return clean_generated_title(*answer);
}

}  // namespace tessaravine::host::ai

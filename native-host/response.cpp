/*
 * Holds the JSON field tables for the reply and its folder records, and the factories that fill a
 * reply. The factories for successful replies start from success_with and set at most one payload;
 * error builds its reply by itself. to_json then writes the record through the NativeResponse
 * table, which leaves out the payloads that were not set. A new payload therefore needs a member,
 * a row in that table and, by the pattern here, a factory.
 */
#include "native-host/response.h"

#include "shared/json/record.h"
#include "shared/json/settings_forms.h"
#include "shared/json/store_forms.h"

namespace tessaravine::json {

// These keys are what the browser side sees; renaming a C++ member leaves them alone, while
// changing a string here changes the reply.
template <>
struct Record<host::FolderInfo> {
  static constexpr std::string_view name = "FolderInfo";
  static constexpr Field<host::FolderInfo> fields[] = {
      field<&host::FolderInfo::id>("id"),
      field<&host::FolderInfo::parent_id>("parentId"),
      field<&host::FolderInfo::title>("title"),
      field<&host::FolderInfo::sort_order>("sortOrder"),
  };
};

// None of these fields carries kOmitWhenNone, so an empty optional here is not left out the way an
// unset payload of the reply is.
template <>
struct Record<host::FolderSuggestion> {
  static constexpr std::string_view name = "FolderSuggestion";
  static constexpr Field<host::FolderSuggestion> fields[] = {
      field<&host::FolderSuggestion::suggestion_type>("suggestionType"),
      field<&host::FolderSuggestion::folder_id>("folderId"),
      field<&host::FolderSuggestion::folder_path>("folderPath"),
      field<&host::FolderSuggestion::new_folder_name>("newFolderName"),
      field<&host::FolderSuggestion::parent_id>("parentId"),
      field<&host::FolderSuggestion::reason>("reason"),
  };
};

// "success" and "message" always; of the payloads only those set.
template <>
struct Record<host::NativeResponse> {
  using R = host::NativeResponse;
  static constexpr std::string_view name = "NativeResponse";
  // The first two rows have no omit flag and so are written for errors too. A payload without a
  // row here would be set by its factory and yet never reach the browser.
  static constexpr Field<R> fields[] = {
      field<&R::success>("success"),
      field<&R::message>("message"),
      field<&R::bookmark>("bookmark", kOmitWhenNone),
      field<&R::exists>("exists", kOmitWhenNone),
      field<&R::folders>("folders", kOmitWhenNone),
      field<&R::tags>("tags", kOmitWhenNone),
      field<&R::spaces>("spaces", kOmitWhenNone),
      field<&R::ai_tags_config>("aiTagsConfig", kOmitWhenNone),
      field<&R::suggested_tags>("suggestedTags", kOmitWhenNone),
      field<&R::ai_summary_config>("aiSummaryConfig", kOmitWhenNone),
      field<&R::suggested_summary>("suggestedSummary", kOmitWhenNone),
      field<&R::ai_folder_config>("aiFolderConfig", kOmitWhenNone),
      field<&R::suggested_folder>("suggestedFolder", kOmitWhenNone),
      field<&R::created_folder>("createdFolder", kOmitWhenNone),
      field<&R::ai_title_config>("aiTitleConfig", kOmitWhenNone),
      field<&R::generated_title>("generatedTitle", kOmitWhenNone),
      field<&R::is_dev>("isDev", kOmitWhenNone),
  };
};

}  // namespace tessaravine::json

namespace tessaravine::host {
namespace {

// Common start of the successful replies: the payloads are still empty, and the caller sets the
// one it needs.
NativeResponse success_with(std::string message) {
  NativeResponse r;
  r.success = true;
  r.message = std::move(message);
  return r;
}

}  // namespace

// is_dev is set even when false, so "isDev" is present in a pong and absent from other replies.
NativeResponse NativeResponse::pong(bool is_dev) {
  auto r = success_with("pong");
  r.is_dev = is_dev;
  return r;
}
NativeResponse NativeResponse::spaces_list(std::vector<Space> spaces) {
  auto r = success_with("Spaces retrieved successfully");
  r.spaces = std::move(spaces);
  return r;
}
// An empty vector still sets the optional, so a space without folders gives a "folders" key and
// not a missing one. The same goes for the other lists.
NativeResponse NativeResponse::folders_list(std::vector<FolderInfo> folders) {
  auto r = success_with("Folders retrieved successfully");
  r.folders = std::move(folders);
  return r;
}
NativeResponse NativeResponse::tags_list(std::vector<TagWithCount> tags) {
  auto r = success_with("Tags retrieved successfully");
  r.tags = std::move(tags);
  return r;
}
// A URL that is not found is still a successful reply: success tells that the check ran, exists
// gives its answer.
NativeResponse NativeResponse::url_check(bool exists) {
  auto r = success_with(exists ? "URL exists" : "URL not found");
  r.exists = exists;
  return r;
}
// The only factory that sets bookmark, which is what the request loop looks for before it notifies
// the desktop application. The message is the caller's, unlike the fixed texts of the other
// payload factories.
NativeResponse NativeResponse::bookmark_saved(std::string message, Bookmark bookmark) {
  auto r = success_with(std::move(message));
  r.bookmark = std::move(bookmark);
  return r;
}
// Uses created_folder and not the folders list, so one new folder is not mistaken for a listing.
NativeResponse NativeResponse::folder_created(FolderInfo folder) {
  auto r = success_with("Folder created successfully");
  r.created_folder = std::move(folder);
  return r;
}
NativeResponse NativeResponse::ai_tags(AiTagsConfig config) {
  auto r = success_with("AI tags config retrieved successfully");
  r.ai_tags_config = std::move(config);
  return r;
}
// Plain names under "suggestedTags", apart from the counted tags that tags_list puts under "tags".
NativeResponse NativeResponse::tags_suggested(std::vector<std::string> tags) {
  auto r = success_with("Tags suggested successfully");
  r.suggested_tags = std::move(tags);
  return r;
}
NativeResponse NativeResponse::ai_summary(AiSummaryConfig config) {
  auto r = success_with("AI summary config retrieved successfully");
  r.ai_summary_config = std::move(config);
  return r;
}
NativeResponse NativeResponse::summary_generated(std::string summary) {
  auto r = success_with("Summary generated successfully");
  r.suggested_summary = std::move(summary);
  return r;
}
NativeResponse NativeResponse::ai_folder(AiFolderConfig config) {
  auto r = success_with("AI folder config retrieved successfully");
  r.ai_folder_config = std::move(config);
  return r;
}
NativeResponse NativeResponse::folder_suggested(FolderSuggestion suggestion) {
  auto r = success_with("Folder suggested successfully");
  r.suggested_folder = std::move(suggestion);
  return r;
}
NativeResponse NativeResponse::ai_title(AiTitleConfig config) {
  auto r = success_with("AI title config retrieved successfully");
  r.ai_title_config = std::move(config);
  return r;
}
NativeResponse NativeResponse::title_generated(std::string title) {
  auto r = success_with("Title generated successfully");
  r.generated_title = std::move(title);
  return r;
}
// For requests whose whole answer is that they succeeded: no payload is set.
NativeResponse NativeResponse::ok(std::string message) { return success_with(std::move(message)); }
// No payload is set here, so the browser gets just success as false and the message.
NativeResponse NativeResponse::error(std::string message) {
  NativeResponse r;
  r.success = false;
  r.message = std::move(message);
  return r;
}

// Written through the shared record tables, so the records inside carry the
// same bytes as the desktop's replies.
std::string NativeResponse::to_json() const { return json::to_text(*this); }

}  // namespace tessaravine::host

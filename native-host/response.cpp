#include "native-host/response.h"

#include "native-host/json_text.h"
#include "shared/json/settings_forms.h"
#include "shared/json/store_forms.h"

namespace tessaravine::host {
namespace {

// Writes `"key":` with a leading comma unless it opens the object.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  std::string& key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    append_json_string(out_, name);
    out_ += ':';
    return out_;
  }
  void field(std::string_view name, std::string_view text) { append_json_string(key(name), text); }
  void field(std::string_view name, const std::string& text) { append_json_string(key(name), text); }
  void field(std::string_view name, bool value) { key(name) += value ? "true" : "false"; }
  void field(std::string_view name, std::int32_t value) { key(name) += std::to_string(value); }
  void field(std::string_view name, const std::optional<std::string>& text) {
    if (text) {
      field(name, std::string_view(*text));
    } else {
      key(name) += "null";
    }
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// Records with a shared JSON form are written by it, so the host's replies
// and the desktop's carry the same bytes.
template <class T>
  requires requires { json::Record<T>::fields; }
void write_json(std::string& out, const T& record) {
  out += json::to_text(record);
}

void write_json(std::string& out, const std::string& text) { append_json_string(out, text); }

template <class T>
void write_list(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    write_json(out, items[i]);
  }
  out += ']';
}

NativeResponse success_with(std::string message) {
  NativeResponse r;
  r.success = true;
  r.message = std::move(message);
  return r;
}

}  // namespace

void write_json(std::string& out, const FolderInfo& f) {
  ObjectWriter o(out);
  o.field("id", f.id);
  o.field("parentId", f.parent_id);
  o.field("title", f.title);
  o.field("sortOrder", f.sort_order);
}

void write_json(std::string& out, const FolderSuggestion& s) {
  ObjectWriter o(out);
  o.field("suggestionType", s.suggestion_type);
  o.field("folderId", s.folder_id);
  o.field("folderPath", s.folder_path);
  o.field("newFolderName", s.new_folder_name);
  o.field("parentId", s.parent_id);
  o.field("reason", s.reason);
}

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
NativeResponse NativeResponse::url_check(bool exists) {
  auto r = success_with(exists ? "URL exists" : "URL not found");
  r.exists = exists;
  return r;
}
NativeResponse NativeResponse::bookmark_saved(std::string message, Bookmark bookmark) {
  auto r = success_with(std::move(message));
  r.bookmark = std::move(bookmark);
  return r;
}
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
NativeResponse NativeResponse::ok(std::string message) { return success_with(std::move(message)); }
NativeResponse NativeResponse::error(std::string message) {
  NativeResponse r;
  r.success = false;
  r.message = std::move(message);
  return r;
}

std::string NativeResponse::to_json() const {
  std::string out;
  out.reserve(128);
  {
    ObjectWriter o(out);
    o.field("success", success);
    o.field("message", message);
    if (bookmark) write_json(o.key("bookmark"), *bookmark);
    if (exists) o.field("exists", *exists);
    if (folders) write_list(o.key("folders"), *folders);
    if (tags) write_list(o.key("tags"), *tags);
    if (spaces) write_list(o.key("spaces"), *spaces);
    if (ai_tags_config) write_json(o.key("aiTagsConfig"), *ai_tags_config);
    if (suggested_tags) write_list(o.key("suggestedTags"), *suggested_tags);
    if (ai_summary_config) write_json(o.key("aiSummaryConfig"), *ai_summary_config);
    if (suggested_summary) o.field("suggestedSummary", *suggested_summary);
    if (ai_folder_config) write_json(o.key("aiFolderConfig"), *ai_folder_config);
    if (suggested_folder) write_json(o.key("suggestedFolder"), *suggested_folder);
    if (created_folder) write_json(o.key("createdFolder"), *created_folder);
    if (ai_title_config) write_json(o.key("aiTitleConfig"), *ai_title_config);
    if (generated_title) o.field("generatedTitle", *generated_title);
    if (is_dev) o.field("isDev", *is_dev);
  }
  return out;
}

}  // namespace tessaravine::host


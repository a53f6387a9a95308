#include "native-host/response.h"

#include "native-host/json_text.h"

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
  void field(std::string_view name, std::int64_t value) { key(name) += std::to_string(value); }
  void field(std::string_view name, std::int32_t value) { key(name) += std::to_string(value); }
  void field(std::string_view name, const std::optional<std::string>& text) {
    if (text) {
      field(name, std::string_view(*text));
    } else {
      key(name) += "null";
    }
  }
  void field(std::string_view name, const std::optional<std::int64_t>& value) {
    if (value) {
      field(name, *value);
    } else {
      key(name) += "null";
    }
  }

 private:
  std::string& out_;
  bool first_ = true;
};

void write_json(std::string& out, const Tag& tag) {
  ObjectWriter o(out);
  o.field("id", tag.id);
  o.field("name", tag.name);
  o.field("color", tag.color);
  o.field("createdAt", tag.created_at);
}

void write_json(std::string& out, const TagWithCount& tag) {
  ObjectWriter o(out);
  o.field("id", tag.id);
  o.field("name", tag.name);
  o.field("color", tag.color);
  o.field("count", tag.count);
}

void write_json(std::string& out, const Space& space) {
  ObjectWriter o(out);
  o.field("id", space.id);
  o.field("name", space.name);
  o.field("icon", space.icon);
  o.field("color", space.color);
  o.field("isDefault", space.is_default);
  o.field("sortOrder", space.sort_order);
  o.field("createdAt", space.created_at);
  o.field("updatedAt", space.updated_at);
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

void write_json(std::string& out, const Bookmark& b) {
  ObjectWriter o(out);
  o.field("id", b.id);
  o.field("parentId", b.parent_id);
  o.field("title", b.title);
  o.field("url", b.url);
  o.field("description", b.description);
  write_list(o.key("tags"), b.tags);
  o.field("favicon", b.favicon);
  o.field("screenshot", b.screenshot);
  o.field("chromeId", b.chrome_id);
  o.field("addDate", b.add_date);
  o.field("isFolder", b.is_folder);
  o.field("isFavorite", b.is_favorite);
  o.field("sortOrder", b.sort_order);
  o.field("createdAt", b.created_at);
  o.field("updatedAt", b.updated_at);
}

NativeResponse success_with(std::string message) {
  NativeResponse r;
  r.success = true;
  r.message = std::move(message);
  return r;
}

}  // namespace

void write_json(std::string& out, const AiTagsConfig& c) {
  ObjectWriter o(out);
  o.field("enabled", c.enabled);
  o.field("maxTags", static_cast<std::int32_t>(c.max_tags));
  o.field("onlyExistingTags", c.only_existing_tags);
  o.field("language", c.language);
}

void write_json(std::string& out, const AiSummaryConfig& c) {
  ObjectWriter o(out);
  o.field("autoGenerate", c.auto_generate);
  o.field("language", c.language);
}

void write_json(std::string& out, const AiFolderConfig& c) {
  ObjectWriter o(out);
  o.field("enabled", c.enabled);
  o.field("language", c.language);
}

void write_json(std::string& out, const AiTitleConfig& c) {
  ObjectWriter o(out);
  o.field("enabled", c.enabled);
  o.field("autoGenerate", c.auto_generate);
  o.field("language", c.language);
}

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


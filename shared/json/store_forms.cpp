#include "shared/json/store_forms.h"

namespace tessaravine::json {

std::string bookmark_to_json(const Bookmark& bookmark) { return to_text(bookmark); }
std::string bookmarks_to_json(const std::vector<Bookmark>& bookmarks) { return to_text(bookmarks); }
std::string bookmark_tree_to_json(const std::vector<BookmarkTreeNode>& nodes) { return to_text(nodes); }
std::string tag_to_json(const Tag& tag) { return to_text(tag); }
std::string tags_to_json(const std::vector<Tag>& tags) { return to_text(tags); }
std::string tags_with_count_to_json(const std::vector<TagWithCount>& tags) { return to_text(tags); }
std::string space_to_json(const Space& space) { return to_text(space); }
std::string spaces_to_json(const std::vector<Space>& spaces) { return to_text(spaces); }
std::string path_entries_to_json(const std::vector<PathEntry>& path) { return to_text(path); }

nlohmann::json app_error_to_value(const AppError& error) {
  nlohmann::json out = nlohmann::json::object();
  out["code"] = error.code;
  out["message"] = error.message;
  return out;
}

}  // namespace tessaravine::json

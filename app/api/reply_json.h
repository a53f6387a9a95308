#pragma once

// The JSON text of the API's replies: the stored records in their record
// forms, and the small reply objects of the change and AI routes. Pure
// functions of their arguments, safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shared/db/tag_lookup.h"
#include "shared/db/sibling_order.h"
#include "shared/json/store_forms.h"
#include "shared/models/bookmark.h"
#include "shared/models/space.h"
#include "shared/models/tag.h"

namespace tessaravine::app::api {

inline std::string to_json(const Space& space) { return json::to_text(space); }
inline std::string to_json(const std::vector<Space>& spaces) { return json::to_text(spaces); }
inline std::string to_json(const Tag& tag) { return json::to_text(tag); }
inline std::string to_json(const std::vector<TagWithCount>& tags) { return json::to_text(tags); }
inline std::string to_json(const Bookmark& bookmark) { return json::to_text(bookmark); }
inline std::string to_json(const std::vector<Bookmark>& bookmarks) { return json::to_text(bookmarks); }
inline std::string to_json(const std::vector<BookmarkTreeNode>& nodes) { return json::to_text(nodes); }
inline std::string to_json(const BookmarkStats& stats) { return json::to_text(stats); }

// A list of bookmarks written with every tag list left empty, and where
// each empty list's closing bracket stands: the rows can be written while
// their tags are still being looked up. A long list is written in pieces
// on several threads at once.
struct RowsText {
  std::vector<std::string> pieces;   // the list's text when joined
  std::vector<std::size_t> tags_at;  // per row, in order, in the joined text
};
RowsText rows_json_without_tags(std::span<const Bookmark> rows);
// The list's text with the tags of row i put into its empty list, each
// distinct tag written once and copied into every list that holds it.
std::string with_tags(const RowsText& rows, const db::TagRefs& tags);

// {"paths":{"<id>":[{"id":..,"title":..},..],..}}
std::string to_json(const db::PathsByBookmark& paths);

// {"<key>":<count>}: {"deleted":n}, {"updatedCount":n}, {"cleanedCount":n}.
std::string count_json(std::string_view key, std::int64_t count);

// {"tags":[...]}
std::string tags_reply_json(const std::vector<std::string>& tags);
// {"title":"..."}
std::string title_reply_json(const std::string& title);

}  // namespace tessaravine::app::api

#pragma once

// Compact JSON text of the records that the API's replies carry, with the
// record forms' key names and order; absent optional values are null.

#include <string>
#include <unordered_map>
#include <vector>

#include "shared/db/sibling_order.h"
#include "shared/models/bookmark.h"
#include "shared/models/space.h"
#include "shared/models/tag.h"

namespace tessaravine::app::api {

std::string to_json(const Space& space);
std::string to_json(const std::vector<Space>& spaces);
std::string to_json(const Tag& tag);
std::string to_json(const std::vector<TagWithCount>& tags);
std::string to_json(const Bookmark& bookmark);
std::string to_json(const std::vector<Bookmark>& bookmarks);
std::string to_json(const std::vector<BookmarkTreeNode>& nodes);
std::string to_json(const db::PathsByBookmark& paths);

}  // namespace tessaravine::app::api

#pragma once

// Tags of a space and the links between bookmarks and tags. A tag's name is
// unique within its space when the 26 ASCII letters are folded to one case.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/requests.h"
#include "shared/models/tag.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// Bookmark id -> its tags in name order.
using TagsByBookmark = std::unordered_map<std::string, std::vector<Tag>>;

// The tags of the space with their link counts: most used first, then by name.
Result<std::vector<TagWithCount>> get_tags_with_count(Connection& conn, std::string_view space_id);
// The tags of one bookmark, by name.
Result<std::vector<Tag>> get_tags_for_bookmark(Connection& conn, std::string_view bookmark_id);

// How the tags of many bookmarks are read. Both ways give the same result.
enum class TagLookUp {
  automatic,  // whichever reads less for the number of ids asked for
  by_ids,     // the links of the ids, a chunk of ids per statement
  all_links,  // one pass over every link, keeping those of the ids
};

// The tags of each id in the order given, each list in name order: an empty
// list for an untagged or unknown id, the same list again for a repeated
// one. Any number of ids can be asked for.
Result<std::vector<std::vector<Tag>>> get_tags_in_order(Connection& conn,
                                                        std::span<const std::string_view> bookmark_ids,
                                                        TagLookUp how = TagLookUp::automatic);
// The tags of many bookmarks at once: every requested id has an entry (an
// empty list when untagged).
Result<TagsByBookmark> get_tags_for_bookmarks(Connection& conn, std::span<const std::string> bookmark_ids);
// "?1", "?2", ... one numbered parameter per id.
std::vector<std::string> placeholder_list(std::span<const std::string> ids);

// Replaces every tag of the bookmark with the named ones, making the tags
// the space lacks. Blank names are skipped; names are matched ignoring ASCII
// case. Runs its own transaction: call it while none is open.
Result<void> sync_bookmark_tags(Connection& conn, std::string_view bookmark_id, std::span<const std::string> names,
                                std::string_view space_id);
// The id of the space's tag with the (trimmed) name, made when missing.
Result<std::string> get_or_create_tag(Connection& conn, std::string_view name, std::string_view space_id);

// Changes a tag of the space by id; NOT_FOUND "标签不存在" when it has none.
Result<Tag> update_tag(Connection& conn, std::string_view tag_id, const UpdateTagRequest& request,
                       std::string_view space_id);
// Renames the space's tag of the old name; the number of renamed tags.
Result<std::int32_t> rename_tag(Connection& conn, std::string_view old_name, std::string_view new_name,
                                std::string_view space_id);
// Deletes the space's tag of the name; the number of bookmarks that carried it.
Result<std::int32_t> delete_tag_by_name(Connection& conn, std::string_view name, std::string_view space_id);
// Deletes the space's tags that no bookmark carries; how many went.
Result<std::int32_t> delete_unused_tags(Connection& conn, std::string_view space_id);

}  // namespace tessaravine::db

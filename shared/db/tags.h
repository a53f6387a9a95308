#pragma once

// Tags of a space and the links between bookmarks and tags. A tag's name is
// unique within its space when the 26 ASCII letters are folded to one case.
// Each works on the caller's connection, which the caller holds for the
// whole call; nothing here takes a lock.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/db/tag_lookup.h"
#include "shared/models/requests.h"
#include "shared/models/tag.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// The tags of the space with their link counts: most used first, then by name.
Result<std::vector<TagWithCount>> get_tags_with_count(Connection& conn, std::string_view space_id);
// The tags of one bookmark, by name.
Result<std::vector<Tag>> get_tags_for_bookmark(Connection& conn, std::string_view bookmark_id);

// Replaces every tag of the bookmark with the named ones, making the tags
// the space lacks. Blank names are skipped; names are matched ignoring ASCII
// case. Runs its own transaction, or a savepoint of the caller's when one is
// open.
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

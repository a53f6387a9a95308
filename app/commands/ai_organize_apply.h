#pragma once

// Turning an accepted organisation proposal into folders and moves: every
// folder of the proposed tree is found (same title, parent, space and kind)
// or created through the store, then each assigned bookmark is moved to the
// end of its folder. One apply is one transaction on the connection the
// caller holds; call it under the database lock, from one thread at a time.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/ai_organize.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// Folder path ("A/B", names joined as they are) -> folder id.
using FolderPathMap = std::unordered_map<std::string, std::string>;

// Finds or creates the folders of the trees under the parent (the top level
// of the space when none), a node before its children, siblings in order.
// The first failure of the store is returned; nodes after it are not visited.
Result<FolderPathMap> create_folder_tree(db::Connection& conn, const std::vector<FolderNode>& nodes,
                                         std::optional<std::string_view> parent_id, std::string_view space_id);
Result<FolderPathMap> create_folder_structure(db::Connection& conn, const std::vector<FolderStructure>& nodes,
                                              std::optional<std::string_view> parent_id, std::string_view space_id);

// The folder of the names joined by "/"; none when the map has no such path.
std::optional<std::string> lookup_folder_id(const FolderPathMap& folders, const std::vector<std::string>& target_path);

// The whole apply of a one-pass or a two-phase result, in one transaction:
// a failure leaves the database as it was. Moves whose folder is not in the
// tree, of rows of another space, or of a folder into its own subtree are
// skipped and not counted; a move of an id that names no row changes nothing
// and is counted.
Result<OrganizeApplyResult> apply_organize_result(db::Connection& conn, const OrganizeResult& result,
                                                  std::optional<std::string_view> parent_id,
                                                  std::string_view space_id);
Result<OrganizeApplyResult> apply_two_phase_result(db::Connection& conn, const TwoPhaseOrganizeResult& result,
                                                   std::optional<std::string_view> parent_id,
                                                   std::string_view space_id);

}  // namespace tessaravine::app::commands

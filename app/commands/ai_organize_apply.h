#pragma once

// Turning an accepted organisation proposal into folders and moves: every
// folder of the proposed tree is found (same title, parent, space and kind)
// or created through the store, then each assigned bookmark is moved to the
// end of its folder. One apply is one transaction on the connection the
// caller holds; call it under the database lock, from one thread at a time.
//
// Proposals come from a model and are often almost right, so names are
// trimmed and a node whose name is empty gets no folder: its children and
// its bookmarks go to the nearest named folder above it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/db/sqlite.h"
#include "shared/models/ai_organize.h"
#include "shared/util/result.h"

namespace tessaravine::app::commands {

// The key of a folder path: its names split at "/", each trimmed, the empty
// ones dropped, joined by "/" again. "A/ B//" and "A/B" are one path.
std::string folder_path_key(std::string_view path);

// The folders of one apply: path key -> folder id, and how many of them the
// apply created (the others were already there).
struct FolderTree {
  std::unordered_map<std::string, std::string> folders;
  std::size_t created = 0;
};

// Finds or creates the folders of the trees under the parent (the top level
// of the space when none), a node before its children, siblings in order.
// A nameless node maps to its parent's folder; one at the top level has a
// folder only when a parent is given. The first failure of the store is
// returned; nodes after it are not visited.
Result<FolderTree> create_folder_tree(db::Connection& conn, const std::vector<FolderNode>& nodes,
                                      std::optional<std::string_view> parent_id, std::string_view space_id);
Result<FolderTree> create_folder_structure(db::Connection& conn, const std::vector<FolderStructure>& nodes,
                                           std::optional<std::string_view> parent_id, std::string_view space_id);

// The folder of the names (joined by "/" and keyed as above); none when the
// tree has no such path.
std::optional<std::string> lookup_folder_id(const FolderTree& tree, const std::vector<std::string>& target_path);
std::optional<std::string> lookup_folder_id(const FolderTree& tree, std::string_view folder_path);

// The whole apply of a one-pass or a two-phase result, in one transaction:
// a failure leaves the database as it was. Moves whose folder is not in the
// tree, of rows of another space, or of a folder into its own subtree are
// skipped and not counted; a move of an id that names no row changes nothing
// and is counted. `foldersCreated` counts only folders this apply made.
Result<OrganizeApplyResult> apply_organize_result(db::Connection& conn, const OrganizeResult& result,
                                                  std::optional<std::string_view> parent_id, std::string_view space_id);
Result<OrganizeApplyResult> apply_two_phase_result(db::Connection& conn, const TwoPhaseOrganizeResult& result,
                                                   std::optional<std::string_view> parent_id,
                                                   std::string_view space_id);

}  // namespace tessaravine::app::commands

/*
 * Applies a proposed folder layout and the bookmark moves that go with it to the database. Folders
 * are found or created first, which fills a map from path key to folder id; each move is then
 * resolved through that map, and the bookmarks go to the end of their folders. Both apply
 * functions do this inside one transaction and differ in their input and in their logging. Keys
 * are built by folder_path_key() both when storing and when looking up, so differences in spacing
 * or extra slashes do not matter.
 */
#include "app/commands/ai_organize_apply.h"

#include <fmt/format.h>

#include "shared/db/bookmarks.h"
#include "shared/db/organize.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"

namespace tessaravine::app::commands {

namespace {

constexpr std::string_view kCommandTarget = "tessaravine_app_lib::commands::ai";

// Finds or creates the folder for one node, records its id under the node's path key, then
// recurses into the children with that id and key. `parent_key` is empty at the top level. Under
// "Dev", a node named " C++ " gets the key "Dev/C++".
template <class Node>
Result<void> create_node(db::Connection& conn, db::ReusableFolders& existing_folders, const Node& node,
                         std::optional<std::string_view> parent_id, std::string_view parent_key, FolderTree& tree,
                         std::string_view space_id) {
  const std::string_view name = trim_white_space(node.name);
  // A slash inside a name is not escaped: "a/b" under "Dev" makes one folder titled "a/b", stored
  // under the key "Dev/a/b".
  std::string key = folder_path_key(parent_key.empty() ? std::string(name) : fmt::format("{}/{}", parent_key, name));
  std::optional<std::string> id;
  // The keys are equal when the name holds nothing but white space and slashes. Without a parent
  // folder `id` then stays empty, and the children are created at the top level.
  if (key == parent_key) {
    // Nothing to name a folder by: the node stands for its parent's folder.
    if (parent_id) id = std::string(*parent_id);
  } else if (auto existing = existing_folders.find(parent_id, name)) {
    id = std::move(*existing);
  } else {
    CreateBookmarkRequest request;
    request.title = std::string(name);
    if (parent_id) request.parent_id = std::string(*parent_id);
    request.is_folder = true;
    auto created = db::create_bookmark(conn, space_id, request);
    if (!created.ok()) return created.error();
    id = std::move(created->id);
    // Lets a later node with the same parent and name find this folder instead of creating a
    // second one.
    existing_folders.remember(parent_id, std::string(name), *id);
    // Reused folders are not counted.
    ++tree.created;
  }
  if (id) tree.folders[key] = *id;  // a later node with the same path wins
  // Views the string in `id`, which must therefore stay unchanged until the children are done.
  const std::optional<std::string_view> children_parent = id ? std::optional<std::string_view>(*id) : std::nullopt;
  for (const auto& child : node.children) {
    auto made = create_node(conn, existing_folders, child, children_parent, key, tree, space_id);
    if (!made.ok()) return made.error();
  }
  return {};
}

template <class Node>
Result<FolderTree> create_nodes(db::Connection& conn, const std::vector<Node>& nodes,
                                std::optional<std::string_view> parent_id, std::string_view space_id) {
  FolderTree tree;
  // One instance serves the whole tree, so folders created for one node are known to the nodes
  // after it.
  db::ReusableFolders existing_folders(conn, std::string(space_id));
  for (const auto& node : nodes) {
    auto made = create_node(conn, existing_folders, node, parent_id, "", tree, space_id);
    if (!made.ok()) return made.error();
  }
  return tree;
}

// A result that would move a bookmark of another space was proposed for a
// different space than this apply's: it is refused whole, and the apply's
// transaction takes back the folders it made.
Result<void> check_same_space(db::Connection& conn, const std::vector<std::string>& ids, std::string_view space_id) {
  auto outside = db::first_id_outside_space(conn, ids, space_id);
  if (!outside.ok()) return outside.error();
  if (*outside) return AppError::validation(fmt::format("书签 {} 不属于空间 {}", **outside, space_id));
  return {};
}

// Caps the value at INT32_MAX, so a larger size cannot turn negative in the cast.
std::int32_t count(std::size_t n) { return static_cast<std::int32_t>(std::min<std::size_t>(n, INT32_MAX)); }

// Moves counted as the update statement succeeding; skipped moves and
// failed updates are not counted.
bool moved(const Result<db::FolderEndMoves::Outcome>& outcome) {
  if (!outcome.ok()) return false;
  // A move that found no row counts too, so the total can be higher than the number of bookmarks
  // that changed place.
  return *outcome == db::FolderEndMoves::Outcome::moved || *outcome == db::FolderEndMoves::Outcome::no_such_row;
}

// Moves each bookmark to the end of its folder, once every one of them is
// known to be of this space; the number moved.
Result<std::size_t> move_planned(db::Connection& conn, const std::vector<std::pair<std::string, std::string>>& planned,
                                 std::string_view space_id) {
  std::vector<std::string> ids;
  ids.reserve(planned.size());
  for (const auto& [bookmark, folder] : planned) ids.push_back(bookmark);
  // All ids are checked before the first move, so one foreign bookmark stops the whole list.
  if (auto same = check_same_space(conn, ids, space_id); !same.ok()) return same.error();
  db::FolderEndMoves moves(conn, std::string(space_id));
  std::size_t moved_count = 0;
  for (const auto& [bookmark, folder] : planned) {
    // A failed move does not end the loop; the remaining bookmarks are still tried.
    if (moved(moves.move_to_end(bookmark, folder))) ++moved_count;
  }
  return moved_count;
}

}  // namespace

// Trims each segment and drops the empty ones: " Dev // C++ /" becomes "Dev/C++", and a path of
// only slashes and spaces becomes an empty key. Letter case is kept.
std::string folder_path_key(std::string_view path) {
  std::string key;
  for (std::string_view rest = path;;) {
    const auto slash = rest.find('/');
    // For the last segment `slash` is npos, and substr() then takes all that is left.
    const std::string_view name = trim_white_space(rest.substr(0, slash));
    if (!name.empty()) {
      if (!key.empty()) key += '/';
      key += name;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return key;
}

// Opens no transaction of its own: if a node fails, the folders made before it stay unless the
// caller rolls them back.
Result<FolderTree> create_folder_tree(db::Connection& conn, const std::vector<FolderNode>& nodes,
                                      std::optional<std::string_view> parent_id, std::string_view space_id) {
  return create_nodes(conn, nodes, parent_id, space_id);
}

Result<FolderTree> create_folder_structure(db::Connection& conn, const std::vector<FolderStructure>& nodes,
                                           std::optional<std::string_view> parent_id, std::string_view space_id) {
  return create_nodes(conn, nodes, parent_id, space_id);
}

std::optional<std::string> lookup_folder_id(const FolderTree& tree, std::string_view folder_path) {
  auto it = tree.folders.find(folder_path_key(folder_path));
  if (it == tree.folders.end()) return std::nullopt;
  return it->second;
}

// Joins the elements with slashes, so {"Dev", "a/b"} and {"Dev", "a", "b"} lead to the same
// folder, in line with the keys create_node() stores.
std::optional<std::string> lookup_folder_id(const FolderTree& tree, const std::vector<std::string>& target_path) {
  std::string path;
  for (std::size_t i = 0; i < target_path.size(); ++i) {
    if (i > 0) path += '/';
    path += target_path[i];
  }
  return lookup_folder_id(tree, std::string_view(path));
}

Result<OrganizeApplyResult> apply_organize_result(db::Connection& conn, const OrganizeResult& result,
                                                  std::optional<std::string_view> parent_id,
                                                  std::string_view space_id) {
  return db::in_one_transaction<OrganizeApplyResult>(conn, [&]() -> Result<OrganizeApplyResult> {
    auto folders = create_folder_tree(conn, result.suggested_structure, parent_id, space_id);
    if (!folders.ok()) return folders.error();
    std::vector<std::pair<std::string, std::string>> planned;  // bookmark id, folder id
    for (const auto& move : result.bookmark_moves) {
      // A move whose path matches no folder of the layout is left out without a message, and the
      // rest still apply.
      if (auto folder = lookup_folder_id(*folders, move.target_path)) planned.emplace_back(move.bookmark_id, *folder);
    }
    auto moved_count = move_planned(conn, planned, space_id);
    if (!moved_count.ok()) return moved_count.error();
    return OrganizeApplyResult{count(folders->created), count(*moved_count)};
  });
}

Result<OrganizeApplyResult> apply_two_phase_result(db::Connection& conn, const TwoPhaseOrganizeResult& result,
                                                   std::optional<std::string_view> parent_id,
                                                   std::string_view space_id) {
  auto log = logger(kCommandTarget);
  auto applied = db::in_one_transaction<OrganizeApplyResult>(conn, [&]() -> Result<OrganizeApplyResult> {
    auto folders = create_folder_structure(conn, result.structure, parent_id, space_id);
    if (!folders.ok()) return folders.error();
    std::vector<std::pair<std::string, std::string>> planned;  // bookmark id, folder id
    for (const auto& assignment : result.assignments) {
      auto folder = lookup_folder_id(*folders, std::string_view(assignment.folder_path));
      if (!folder) {
        log->error("[AI 两阶段] 找不到目标文件夹: {}, 书签 ID: {}", assignment.folder_path, assignment.bookmark_id);
        // Skips this assignment only; the apply goes on and can still succeed.
        continue;
      }
      planned.emplace_back(assignment.bookmark_id, *folder);
    }
    auto moved_count = move_planned(conn, planned, space_id);
    if (!moved_count.ok()) return moved_count.error();
    return OrganizeApplyResult{count(folders->created), count(*moved_count)};
  });
  // Logged after the transaction call has returned, so the message is not written for an apply
  // that failed.
  if (applied.ok()) {
    log->info("[AI 两阶段] 应用完成，创建 {} 个文件夹，移动 {} 个书签", applied->folders_created,
              applied->bookmarks_moved);
  }
  return applied;
}

}  // namespace tessaravine::app::commands

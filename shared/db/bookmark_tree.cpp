/*
 * Builds the tree one folder at a time: get_children supplies a folder's items, they are moved
 * into nodes, and the folders among them go on a stack to be filled in turn. Stack entries point
 * into the node vectors, so each vector is complete before its addresses are taken and is not
 * resized afterwards.
 */
#include "shared/db/bookmark_tree.h"

#include <string>
#include <unordered_set>

#include "shared/db/bookmark_reads.h"
#include "shared/db/sibling_order.h"

namespace tessaravine::db {

Result<std::vector<BookmarkTreeNode>> build_bookmark_tree(Connection& conn, std::optional<std::string_view> root_id,
                                                          std::string_view space_id) {
  auto top = get_children(conn, space_id, root_id);
  if (!top.ok()) return top.error();
  std::vector<BookmarkTreeNode> roots;
  roots.reserve(top->size());
  for (auto& bookmark : *top) roots.push_back(BookmarkTreeNode{std::move(bookmark), {}});

  // Depth first with an explicit stack, so a deep tree needs no deep recursion.
  std::unordered_set<std::string> expanded;
  if (root_id) expanded.emplace(*root_id);
  struct Pending {
    BookmarkTreeNode* node;
    int depth;
  };
  std::vector<Pending> stack;
  // Pushed in reverse, so the first sibling is popped first.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    if (it->bookmark.is_folder) stack.push_back({&*it, 1});
  }
  while (!stack.empty()) {
    Pending next = stack.back();
    stack.pop_back();
    // A folder skipped here stays in the tree without children; that includes the root id met
    // again through a loop.
    if (next.depth > kMaxTreeDepth || !expanded.insert(next.node->bookmark.id).second) continue;
    auto items = get_children(conn, space_id, std::string_view(next.node->bookmark.id));
    if (!items.ok()) return items.error();
    auto& kids = next.node->children;
    kids.reserve(items->size());
    for (auto& bookmark : *items) kids.push_back(BookmarkTreeNode{std::move(bookmark), {}});
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if (it->bookmark.is_folder) stack.push_back({&*it, next.depth + 1});
    }
  }
  return roots;
}

}  // namespace tessaravine::db

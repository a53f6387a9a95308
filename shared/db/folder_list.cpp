#include "shared/db/folder_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "shared/db/guard.h"
#include "shared/db/sibling_order.h"

namespace tessaravine::db {

Result<FolderList> list_folders(Connection& conn, std::string_view space_id) {
  return guard([&]() -> Result<FolderList> {
    std::vector<FolderSummary> rows;
    {
      auto stmt = conn.query(
          "SELECT id, parent_id, title, sort_order FROM bookmarks INDEXED BY idx_bookmarks_folders "
          "WHERE space_id = ?1 AND is_folder = 1 ORDER BY sort_order ASC, rowid ASC",
          space_id);
      while (stmt.step()) {
        auto row = stmt.row();
        FolderSummary& f = rows.emplace_back();
        row.read_into(0, f.id);
        row.read_into(1, f.parent_id);
        row.read_into(2, f.title);
        f.sort_order = row.get<std::int32_t>(3);
      }
    }
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) index.emplace(rows[i].id, i);

    // Sub-folders by parent, in sort order; a folder whose parent is no
    // folder of this space is out of the tree, as in the nested tree.
    std::vector<std::vector<std::size_t>> children(rows.size());
    std::vector<std::size_t> top;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].parent_id) {
        top.push_back(i);
      } else if (auto p = index.find(*rows[i].parent_id); p != index.end()) {
        children[p->second].push_back(i);
      }
    }

    // Every row directly inside a folder, counted on the parent index alone
    // (no row is read), less its sub-folders: the store keeps a folder's
    // items in the folder's own space.
    {
      auto stmt = conn.prepare("SELECT COUNT(*) FROM bookmarks WHERE parent_id = ?1");
      for (std::size_t i = 0; i < rows.size(); ++i) {
        stmt.bind(1, std::string_view(rows[i].id));
        std::int64_t inside = stmt.step() ? stmt.row().get<std::int64_t>(0) : 0;
        stmt.reset();
        rows[i].bookmark_count = static_cast<std::int32_t>(
            std::max<std::int64_t>(0, inside - static_cast<std::int64_t>(children[i].size())));
      }
    }

    // Depth first from the top level with an explicit stack; each folder has
    // one parent, so each is reached at most once and loops are never entered.
    FolderList list;
    list.favorites = conn.query_scalar<std::int32_t>(
        "SELECT COUNT(*) FROM bookmarks INDEXED BY idx_bookmarks_favorite_bookmarks "
        "WHERE is_favorite = 1 AND is_folder = 0 AND space_id = ?1",
        space_id);
    std::vector<FolderSummary>& out = list.folders;
    out.reserve(rows.size());
    struct Pending {
      std::size_t at;
      int depth;
    };
    std::vector<Pending> stack;
    for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, 1});
    while (!stack.empty()) {
      Pending next = stack.back();
      stack.pop_back();
      FolderSummary& f = rows[next.at];
      const auto& kids = children[next.at];
      bool expand = next.depth <= kMaxTreeDepth;
      f.folder_count = expand ? static_cast<std::int32_t>(kids.size()) : 0;
      out.push_back(std::move(f));
      if (!expand) continue;
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, next.depth + 1});
    }
    return list;
  });
}

Result<std::vector<FolderInfo>> list_folder_infos(Connection& conn, std::string_view space_id) {
  return guard([&]() -> Result<std::vector<FolderInfo>> {
    return conn
        .query(
            "SELECT id, parent_id, title, sort_order FROM bookmarks WHERE is_folder = 1 AND space_id = ?1 "
            "ORDER BY parent_id NULLS FIRST, sort_order, title",
            space_id)
        .collect([](const Row& row) {
          return FolderInfo{row.get<std::string>(0), row.get<std::optional<std::string>>(1), row.get<std::string>(2),
                            row.get<std::int32_t>(3)};
        });
  });
}

}  // namespace tessaravine::db

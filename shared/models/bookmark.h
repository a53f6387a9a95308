#pragma once

// The bookmark record (folders are bookmarks too), its tree form and the
// entries of a folder path, as plain data. Plain values with no shared state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/models/tag.h"

namespace tessaravine {

// A bookmark or a folder. The record carries no space: a row's space is
// only known to the store.
struct Bookmark {
  std::string id;
  std::optional<std::string> parent_id;
  std::string title;
  std::optional<std::string> url;
  std::optional<std::string> description;
  std::vector<Tag> tags;
  std::optional<std::string> favicon;
  std::optional<std::string> screenshot;
  std::optional<std::string> chrome_id;
  std::optional<std::int64_t> add_date;
  bool is_folder = false;
  bool is_favorite = false;
  std::int32_t sort_order = 0;
  std::string created_at;
  std::string updated_at;

  bool operator==(const Bookmark&) const = default;
};

// One node of a bookmark tree. Its JSON form is flat: the bookmark's keys
// stand directly in the node, followed by "children".
struct BookmarkTreeNode {
  Bookmark bookmark;
  std::vector<BookmarkTreeNode> children;

  bool operator==(const BookmarkTreeNode&) const = default;
};

// One ancestor folder on a bookmark's path, top-most first.
struct PathEntry {
  std::string id;
  std::string title;

  bool operator==(const PathEntry&) const = default;
};

// One folder of a space's folder list: where it sits and how many items
// lie directly in it, without the items themselves.
struct FolderSummary {
  std::string id;
  std::optional<std::string> parent_id;
  std::string title;
  std::int32_t sort_order = 0;
  std::int32_t bookmark_count = 0;  // non-folders directly inside
  std::int32_t folder_count = 0;    // sub-folders directly inside

  bool operator==(const FolderSummary&) const = default;
};

// One folder of a space as the browser host lists it: where it sits, without
// counts.
struct FolderInfo {
  std::string id;
  std::optional<std::string> parent_id;
  std::string title;
  std::int32_t sort_order = 0;

  bool operator==(const FolderInfo&) const = default;
};

// What the folder sidebar shows of a space: its folders and the number of
// its favourite bookmarks.
struct FolderList {
  std::vector<FolderSummary> folders;
  std::int32_t favorites = 0;  // favourite non-folders

  bool operator==(const FolderList&) const = default;
};

// The counts of a space's items.
struct BookmarkStats {
  std::int32_t total_bookmarks = 0;  // non-folders
  std::int32_t total_folders = 0;
  std::int32_t with_description = 0;  // non-folders with a non-empty description
  std::int32_t with_tags = 0;         // non-folders with at least one tag
  std::int32_t favorites = 0;         // favourite non-folders
};

}  // namespace tessaravine

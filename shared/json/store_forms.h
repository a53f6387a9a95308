/*
 * Defines the JSON shape of stored tags, spaces, folders and bookmarks, and of their counts. Most
 * types need just a Record table, which the templates in record.h turn into readers and writers;
 * nested records are handled through their own tables. Two cases differ: a bookmark tree node has
 * a hand-written Codec that can write but not read, and AppError is turned into a value tree by a
 * plain function. Renaming a key or moving a row changes the replies that clients receive.
 */
#pragma once

// JSON forms of the stored records as replies leave the program, and of
// AppError as the value a failed command rejects with.
// Stateless; safe from any thread.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/json/record.h"
#include "shared/models/app_error.h"
#include "shared/models/bookmark.h"
#include "shared/models/space.h"
#include "shared/models/tag.h"

namespace tessaravine::json {

template <>
struct Record<Tag> {
  static constexpr std::string_view name = "Tag";
  // Unlike in the request tables, id and createdAt have rows here, because this is the stored
  // record and not a caller's input.
  static constexpr Field<Tag> fields[] = {
      field<&Tag::id>("id"),
      field<&Tag::name>("name"),
      field<&Tag::color>("color"),
      field<&Tag::created_at>("createdAt"),
  };
};

template <>
struct Record<TagWithCount> {
  static constexpr std::string_view name = "TagWithCount";
  // Has count where Tag has createdAt, so the fourth element of the array form means something
  // different in each.
  static constexpr Field<TagWithCount> fields[] = {
      field<&TagWithCount::id>("id"),
      field<&TagWithCount::name>("name"),
      field<&TagWithCount::color>("color"),
      field<&TagWithCount::count>("count"),
  };
};

template <>
struct Record<Space> {
  static constexpr std::string_view name = "Space";
  // Starts with id, so the array form is shifted by one against CreateSpaceRequest: name is the
  // second element here and the first there.
  static constexpr Field<Space> fields[] = {
      field<&Space::id>("id"),
      field<&Space::name>("name"),
      field<&Space::icon>("icon"),
      field<&Space::color>("color"),
      field<&Space::is_default>("isDefault"),
      field<&Space::sort_order>("sortOrder"),
      field<&Space::created_at>("createdAt"),
      field<&Space::updated_at>("updatedAt"),
  };
};

template <>
struct Record<PathEntry> {
  static constexpr std::string_view name = "PathEntry";
  // A path step carries just an id and a title; other bookmark fields have no row.
  static constexpr Field<PathEntry> fields[] = {
      field<&PathEntry::id>("id"),
      field<&PathEntry::title>("title"),
  };
};

template <>
struct Record<FolderSummary> {
  static constexpr std::string_view name = "FolderSummary";
  // The bookmark and folder counts are separate keys, so a reader wanting the total must add them.
  static constexpr Field<FolderSummary> fields[] = {
      field<&FolderSummary::id>("id"),
      field<&FolderSummary::parent_id>("parentId"),
      field<&FolderSummary::title>("title"),
      field<&FolderSummary::sort_order>("sortOrder"),
      field<&FolderSummary::bookmark_count>("bookmarkCount"),
      field<&FolderSummary::folder_count>("folderCount"),
  };
};

template <>
struct Record<FolderList> {
  static constexpr std::string_view name = "FolderList";
  // Both keys hang on one object, so the reply has an outer object and not a bare array of
  // folders.
  static constexpr Field<FolderList> fields[] = {
      field<&FolderList::folders>("folders"),
      field<&FolderList::favorites>("favorites"),
  };
};

template <>
struct Record<Bookmark> {
  static constexpr std::string_view name = "Bookmark";
  // BookmarkTreeNode writes these rows through write_fields, so a row added here also appears in
  // each tree node. No row may use the key "children", which the node adds itself.
  static constexpr Field<Bookmark> fields[] = {
      field<&Bookmark::id>("id"),
      field<&Bookmark::parent_id>("parentId"),
      field<&Bookmark::title>("title"),
      field<&Bookmark::url>("url"),
      field<&Bookmark::description>("description"),
      field<&Bookmark::tags>("tags"),
      field<&Bookmark::favicon>("favicon"),
      field<&Bookmark::screenshot>("screenshot"),
      field<&Bookmark::chrome_id>("chromeId"),
      field<&Bookmark::add_date>("addDate"),
      field<&Bookmark::is_folder>("isFolder"),
      field<&Bookmark::is_favorite>("isFavorite"),
      field<&Bookmark::sort_order>("sortOrder"),
      field<&Bookmark::created_at>("createdAt"),
      field<&Bookmark::updated_at>("updatedAt"),
  };
};

// A tree node is written flat: the bookmark's keys, then "children".
template <>
struct Codec<BookmarkTreeNode> {
  // write_fields adds the bookmark's keys to the object already open, which keeps the node flat;
  // calling the bookmark's own codec would open a second object. The vector codec then calls this
  // function again for each child, so the call depth grows with the depth of the tree. A leaf
  // still gets the "children" key. With no read or to_value here, to_text is the entry point that
  // works for this type.
  static void write(Writer& w, const BookmarkTreeNode& node) {
    w.begin_object();
    write_fields(w, node.bookmark);
    w.key("children");
    Codec<std::vector<BookmarkTreeNode>>::write(w, node.children);
    w.end_object();
  }
};

// {"code": ..., "message": ...}
nlohmann::json app_error_to_value(const AppError& error);

// The counts reply; its keys stand in byte order, as both the command and
// the HTTP route have always written them.
template <>
struct Record<BookmarkStats> {
  static constexpr std::string_view name = "BookmarkStats";
  // The order is kept by hand, reading each line from left to right. A new key goes to its sorted
  // place and not to the end: "untagged", for example, would stand between totalFolders and
  // withDescription.
  static constexpr Field<BookmarkStats> fields[] = {
      field<&BookmarkStats::favorites>("favorites"),        field<&BookmarkStats::total_bookmarks>("totalBookmarks"),
      field<&BookmarkStats::total_folders>("totalFolders"), field<&BookmarkStats::with_description>("withDescription"),
      field<&BookmarkStats::with_tags>("withTags"),
  };
};

}  // namespace tessaravine::json

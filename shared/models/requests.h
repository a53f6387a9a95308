#pragma once

// The records that commands and HTTP routes read from their JSON arguments
// and hand to the store. Fields are declared in the order of their JSON
// array form; an optional field is absent when its key is missing or null.
// Plain values with no shared state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaravine {

struct UpdateTagRequest {
  std::optional<std::string> name;
  std::optional<std::string> color;

  bool operator==(const UpdateTagRequest&) const = default;
};

struct CreateSpaceRequest {
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> color;

  bool operator==(const CreateSpaceRequest&) const = default;
};

struct UpdateSpaceRequest {
  std::optional<std::string> name;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  std::optional<std::int32_t> sort_order;

  bool operator==(const UpdateSpaceRequest&) const = default;
};

struct CreateBookmarkRequest {
  std::optional<std::string> parent_id;
  std::string title;
  std::optional<std::string> url;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> favicon;
  std::optional<std::string> screenshot;
  std::optional<std::string> chrome_id;
  std::optional<std::int64_t> add_date;
  bool is_folder = false;
  std::optional<std::int32_t> sort_order;

  bool operator==(const CreateBookmarkRequest&) const = default;
};

struct UpdateBookmarkRequest {
  std::optional<std::string> title;
  std::optional<std::string> url;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> favicon;
  std::optional<std::string> screenshot;
  std::optional<std::int32_t> sort_order;

  bool operator==(const UpdateBookmarkRequest&) const = default;
};

struct MoveBookmarkRequest {
  std::optional<std::string> new_parent_id;
  std::optional<std::int32_t> new_sort_order;

  bool operator==(const MoveBookmarkRequest&) const = default;
};

struct SearchParams {
  std::string query;
  std::optional<bool> include_folders;
  std::optional<std::string> parent_id;
  std::optional<std::int32_t> limit;
  std::optional<std::int32_t> offset;

  bool operator==(const SearchParams&) const = default;
};

// Where an imported bookmark file comes from; JSON names "chrome",
// "raindrop" and "auto".
enum class ImportSource { Chrome, Raindrop, Auto };

struct ImportOptions {
  std::optional<std::string> target_folder_id;
  ImportSource source = ImportSource::Auto;

  bool operator==(const ImportOptions&) const = default;
};

}  // namespace tessaravine

#pragma once

// The space record, as plain data. Plain values with no shared state.

#include <cstdint>
#include <optional>
#include <string>

namespace tessaravine {

// A separate collection of bookmarks, folders and tags. Exactly one space,
// seeded with the schema, is the default one.
struct Space {
  std::string id;
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> color;
  bool is_default = false;
  std::int32_t sort_order = 0;
  std::string created_at;
  std::string updated_at;

  bool operator==(const Space&) const = default;
};

}  // namespace tessaravine

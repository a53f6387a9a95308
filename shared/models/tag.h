#pragma once

// The tag record and a tag with its bookmark count, as plain data. Plain
// values with no shared state.

#include <cstdint>
#include <optional>
#include <string>

namespace tessaravine {

// A tag of one space. Names are unique within the space when compared with
// the 26 ASCII letters folded to one case.
struct Tag {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::string created_at;

  bool operator==(const Tag&) const = default;
};

// A tag of a space's tag list, with the number of its bookmark links.
struct TagWithCount {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::int32_t count = 0;

  bool operator==(const TagWithCount&) const = default;
};

}  // namespace tessaravine

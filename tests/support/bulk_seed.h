#pragma once

// Many rows written straight into one space of a database, for benchmarks
// and the test tools that need large collections quickly: one prepared
// INSERT per table inside the transaction the caller holds, far cheaper than
// one store operation per row. It checks nothing the store operations check
// (parents, names), so its callers make only sound rows. One connection,
// used by one thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shared/db/sqlite.h"

namespace tessaravine::testing {

// The keyed database at `file` with its schema, made when new. Exits the
// process with "<tool>: ..." on stderr when it can't be opened.
db::Connection open_seed_database(const std::filesystem::path& file, std::string_view tool);

// The id of the default space; exits likewise when there is none.
std::string default_space_id(db::Connection& conn, std::string_view tool);

struct SeedRow {
  std::optional<std::string> parent_id;  // none: the top level
  std::string title;
  std::optional<std::string> url;  // none for a folder
  std::optional<std::string> description;
  bool is_folder = false;
  bool is_favorite = false;
  std::int64_t sort_order = 0;
};

class BulkSeed {
 public:
  BulkSeed(db::Connection& conn, std::string space_id);

  // The id of the space's tag of this name, made when there is none.
  std::string tag(const std::string& name);
  // Writes the row under a new id, linked to the tags `tag_ids`; its id.
  std::string add(const SeedRow& row, std::span<const std::string> tag_ids = {});

 private:
  db::Connection& conn_;
  std::string space_id_;
  std::string now_;  // every row's created and updated time
  db::Statement row_;
  db::Statement link_;
};

}  // namespace tessaravine::testing

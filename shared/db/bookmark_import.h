#pragma once

// The writes of a bookmark file import: plain rows, many of them inside one
// transaction the caller opens, each through the same prepared statement.
// The connection is the caller's, used by one thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/db/sqlite.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// One imported bookmark or folder.
struct ImportedRow {
  std::string_view id;
  std::optional<std::string_view> parent_id;  // none: top level of the space
  std::string_view title;
  std::optional<std::string_view> url;      // none for a folder
  std::optional<std::string_view> favicon;  // the file's ICON value
  std::optional<std::int64_t> add_date;
  bool is_folder = false;
  std::int32_t sort_order = 0;
  std::string_view now;  // created and updated time
  std::string_view space_id;
};

class ImportWriter {
 public:
  explicit ImportWriter(Connection& conn);

  // Writes the row (no description, chrome id, tags or favourite flag). The
  // error is the database's text.
  Result<void, std::string> insert(const ImportedRow& row);

 private:
  Statement insert_;
};

}  // namespace tessaravine::db

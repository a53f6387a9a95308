/*
 * Derives each path from its argument by name alone, without looking at the disk.
 */
#include "shared/config/database_files.h"

namespace tessaravine {

namespace fs = std::filesystem;

fs::path database_path(const fs::path& data_dir) { return data_dir / kDatabaseFileName; }

fs::path restore_marker_path(const fs::path& data_dir) { return data_dir / kRestoreMarkerFileName; }

fs::path side_file(const fs::path& db, std::string_view suffix) {
  fs::path file = db;
  // Appends with no separator; using / would place the suffix inside a folder named after the
  // database.
  file += suffix;
  return file;
}

fs::path safety_copy_path(const fs::path& db) {
  fs::path file = db;
  file.replace_extension("db.pre_restore_backup");
  return file;
}

}  // namespace tessaravine

#include "native-host/host_db.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "native-host/fatal.h"
#include "shared/config/data_dir.h"
#include "shared/db/guard.h"
#include "shared/db/open.h"

namespace tessaravine::host {

std::filesystem::path get_db_path() {
  auto roaming = roaming_data_folder();
  if (!roaming) fatal("Failed to determine the application data folder");
  std::filesystem::path dir = *roaming / data_folder_name(false);
  std::error_code ec;
  bool existed = std::filesystem::is_directory(dir, ec);
  std::filesystem::create_directories(dir, ec);
  if (ec) fatal("Failed to create app data dir", ec.message());
  if (!existed) {
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  }
  return dir / "tessaravine.db";
}

Result<db::Connection, db::Error> open_default_db() { return open_encrypted_db(get_db_path()); }

Result<bool> url_exists(db::Connection& conn, const std::string& url, const std::string& space_id) {
  return db::guard([&]() -> Result<bool> {
    auto count = conn.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE url = ?1 AND space_id = ?2", url,
                                        space_id);
    return count > 0;
  });
}

Result<std::vector<FolderInfo>> list_folders(db::Connection& conn, const std::string& space_id) {
  return db::guard([&]() -> Result<std::vector<FolderInfo>> {
    return conn
        .query("SELECT id, parent_id, title, sort_order FROM bookmarks WHERE is_folder = 1 AND space_id = ?1 "
               "ORDER BY parent_id NULLS FIRST, sort_order, title",
               space_id)
        .collect([](const db::Row& row) {
          return FolderInfo{row.get<std::string>(0), row.get<std::optional<std::string>>(1),
                            row.get<std::string>(2), row.get<int>(3)};
        });
  });
}

}  // namespace tessaravine::host

/*
 * Finds and opens the host's database and settles which space a request works in. get_db_path
 * prepares the data folder and ends the process through fatal if it can't, so open_default_db
 * returns only errors from opening the database itself. get_space_id_or_default then works on the
 * open connection, once for each request that needs a space.
 */
#include "native-host/host_db.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "native-host/fatal.h"
#include "shared/config/data_dir.h"
#include "shared/config/database_files.h"
#include "shared/db/open.h"
#include "shared/db/spaces.h"
#include "shared/util/debug_log.h"
#include "shared/util/logging.h"
#include "shared/util/text.h"
#include "native-host/log.h"

namespace tessaravine::host {

std::filesystem::path get_db_path() {
  auto roaming = roaming_data_folder();
  if (!roaming) fatal("Failed to determine the application data folder");
  std::filesystem::path dir = *roaming / data_folder_name(false);
  std::error_code ec;
  // Asked before create_directories, because afterwards the folder exists either way. Only a
  // folder created here is narrowed to its owner; one already there keeps its permissions.
  bool existed = std::filesystem::is_directory(dir, ec);
  std::filesystem::create_directories(dir, ec);
  if (ec) fatal("Failed to create app data dir", ec.message());
  if (!existed) {
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  }
  return database_path(dir);
}

Result<db::Connection, db::Error> open_default_db() { return open_encrypted_db(get_db_path()); }

Result<std::string> get_space_id_or_default(db::Connection& conn, const std::optional<std::string>& space_id) {
  debug_log(fmt::format("[get_space_id_or_default] 输入 space_id: {}", debug_optional(space_id)));
  // An empty id is treated like an absent one and goes straight to the default space.
  if (space_id && !space_id->empty()) {
    auto space = db::get_space(conn, *space_id);
    if (space.ok()) {
      debug_log(fmt::format("[get_space_id_or_default] space_id '{}' 验证通过", *space_id));
      return *space_id;
    }
    debug_log(fmt::format("[get_space_id_or_default] space_id '{}' 验证失败: {}", *space_id, space.error().debug()));
    // Only a space that doesn't exist falls back; a failing database is an error.
    if (space.error().code != "NOT_FOUND") return std::move(space).error();
    logger(kLogTarget)->warn("Space ID '{}' not found in database, falling back to default space", *space_id);
  }
  // Reached without a usable id. If the default space can't be read either, there is nothing left
  // to fall back on and the error goes to the caller.
  auto fallback = db::get_default_space(conn);
  if (!fallback.ok()) {
    debug_log(fmt::format("[get_space_id_or_default] 错误: 获取默认空间失败: {}", fallback.error().debug()));
    logger(kLogTarget)->error("Failed to get default space: {}", fallback.error().display());
    return std::move(fallback).error();
  }
  debug_log(fmt::format("[get_space_id_or_default] 使用默认空间: id='{}', name='{}'", fallback->id, fallback->name));
  return fallback->id;
}

}  // namespace tessaravine::host

#pragma once

// The host's own database work: where the file lies, how it is opened, and
// the two queries the host runs itself. Everything else goes through the
// store's operations on the same connection.
// The connection belongs to the host's one request loop.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "native-host/records.h"
#include "shared/db/error.h"
#include "shared/db/sqlite.h"
#include "shared/util/result.h"

namespace tessaravine::host {

// <roaming>/com.tessaravine.app/tessaravine.db; creates the folder (0700)
// when missing. Fatal (exit 101) when there is no roaming folder or the
// folder can't be created.
std::filesystem::path get_db_path();

Result<db::Connection, db::Error> open_default_db();

// Whether the URL, compared exactly, is stored in the space.
Result<bool> url_exists(db::Connection& conn, const std::string& url, const std::string& space_id);

// Every folder of the space: top level first, then grouped by parent id,
// by sort order and title within a group.
Result<std::vector<FolderInfo>> list_folders(db::Connection& conn, const std::string& space_id);

// The request's space when it names one that exists; the default space when
// it names none (absent, empty, or no such space). A database failure while
// looking the named space up is returned, not papered over.
Result<std::string> get_space_id_or_default(db::Connection& conn, const std::optional<std::string>& space_id);

}  // namespace tessaravine::host

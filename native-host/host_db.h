#pragma once

// The host's own database work: where the file lies, how it is opened, and
// which space a request falls back to. The statements are the store's
// operations (shared/db), on this one connection.
// The connection belongs to the host's one request loop.

#include <filesystem>
#include <optional>
#include <string>

#include "shared/db/error.h"
#include "shared/db/sqlite.h"
#include "shared/util/result.h"

namespace tessaravine::host {

// <roaming>/com.tessaravine.app/tessaravine.db; creates the folder (0700)
// when missing. Fatal (exit 101) when there is no roaming folder or the
// folder can't be created.
std::filesystem::path get_db_path();

Result<db::Connection, db::Error> open_default_db();

// The request's space when it names one that exists; the default space when
// it names none (absent, empty, or no such space). A database failure while
// looking the named space up is returned, not papered over.
Result<std::string> get_space_id_or_default(db::Connection& conn, const std::optional<std::string>& space_id);

}  // namespace tessaravine::host

#pragma once

// Opening and keying a database file, for writing or read-only. The
// connection returned belongs to the caller and is used by one thread at a
// time.

#include <filesystem>

#include "shared/db/error.h"
#include "shared/db/sqlite.h"
#include "shared/util/result.h"

namespace tessaravine {

// Opens (creating when missing, mode 0600) and keys the database file at
// `path`. The key is not checked here: a wrong key or a file that is not a
// database of this key fails at the first read ("file is not a database").
// Foreign keys stay off and the schema is not touched; see init_schema.
// The connection cuts the write-ahead log back to db::kLogSizeLimit
// whenever it starts it over.
Result<db::Connection, db::Error> open_encrypted_db(const std::filesystem::path& path);

// Opens an existing database file read-only and keys it: never creates the
// file or its side files' content; a name that looks like a URI is taken as
// a plain file name.
Result<db::Connection, db::Error> open_encrypted_db_read_only(const std::filesystem::path& path);

// Runs the key statement on a freshly opened connection (the key's quotes
// doubled; the statement text is wiped afterwards and never logged).
void apply_database_key(db::Connection& conn);

}  // namespace tessaravine

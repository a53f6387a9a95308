#pragma once

// Bringing a keyed database to the current schema. Works on the caller's
// connection, used by one thread at a time.

#include "shared/db/error.h"
#include "shared/db/sqlite.h"
#include "shared/util/result.h"

namespace tessaravine {

// Brings a keyed connection to the current schema: foreign keys on, WAL
// journal, the bookmarks table and its indexes, then every migration step in
// order (shared/db/migrations.h). A new file, a file of any earlier layout
// and an up-to-date file all end in the same schema; on an up-to-date file
// nothing but the checks runs. The first failure ends it and is returned;
// a failed migration step has rolled its own transaction back.
Result<void, db::Error> init_schema(db::Connection& conn);

}  // namespace tessaravine

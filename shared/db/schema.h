#pragma once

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

// Once the app is idle: drops the connection's cached pages but for the
// `keep_kib` used last, so the next search after a pause reads and decrypts
// only what was dropped, and the idle app stays small. The cache may grow to
// its usual size again afterwards. Failures are ignored: this only saves
// memory.
void shrink_page_cache(db::Connection& conn, int keep_kib);

}  // namespace tessaravine

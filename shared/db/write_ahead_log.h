#pragma once

// Keeping the write-ahead log small. Every commit appends the pages it
// changed to the log beside the database file; a checkpoint copies them into
// the file, and the log is only cut back when told. Without that, a large
// write (an import, a restore, an organisation) leaves a log as large as
// itself on disk for as long as the file is in use. Used by the connection's
// own thread.

#include <cstdint>

#include "shared/db/sqlite.h"

namespace tessaravine::db {

// The size a log is cut back to whenever a writer starts it over.
inline constexpr std::int64_t kLogSizeLimit = 4 << 20;

// Sets kLogSizeLimit on a connection that writes.
void limit_log_size(Connection& conn);

// Copies every page of the log into the database file and empties the log
// (truncated to nothing). The copying is done first without holding off
// other writers; only the final, short step waits for them, and for readers
// of older states, through the connection's busy handler. Whether the log
// was emptied; false when another connection kept it (it is tried again
// later) or the database has no log.
bool truncate_log(Connection& conn);

// The log's size on disk in bytes; 0 when there is none.
std::int64_t log_bytes(const Connection& conn);

}  // namespace tessaravine::db

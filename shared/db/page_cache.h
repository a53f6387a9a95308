#pragma once

// The connections' page caches while the app is idle. Each page a
// connection reads is decrypted into its cache; reading it again from there
// costs nothing, while a page dropped is read and decrypted afresh. Used by
// the connections' owner, which holds them meanwhile.

#include <cstdint>
#include <span>

#include "shared/db/sqlite.h"

namespace tessaravine::db {

// The bytes the connection's page cache holds.
std::int64_t cached_bytes(Connection& conn);

// Shrinks the caches to `budget` bytes between them, each to its share in
// proportion to what it holds, keeping its most recently used pages (a
// cache shrunk drops its least recently used ones; its size is then set
// back). Caches within the budget between them stay whole.
void keep_recent_pages(std::span<Connection* const> connections, std::int64_t budget);

}  // namespace tessaravine::db

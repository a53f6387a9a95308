#pragma once

// Counting the work of the statements a piece of code runs on a
// connection, to tell a read of a few rows from a scan of many without
// timing anything. For the connection's own thread.

#include <sqlite3.h>

#include <cstdint>
#include <functional>

#include "shared/db/sqlite.h"

namespace tessaravine::testing {

// The virtual machine steps of the statements run on `conn` while `work`
// runs: about the rows they read.
inline std::int64_t steps_of(db::Connection& conn, const std::function<void()>& work) {
  for (sqlite3_stmt* s = sqlite3_next_stmt(conn.raw(), nullptr); s; s = sqlite3_next_stmt(conn.raw(), s))
    sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
  std::int64_t steps = 0;
  sqlite3_trace_v2(
      conn.raw(), SQLITE_TRACE_PROFILE,
      [](unsigned, void* total, void* stmt, void*) {
        *static_cast<std::int64_t*>(total) +=
            sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
      },
      &steps);
  work();
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  return steps;
}

}  // namespace tessaravine::testing

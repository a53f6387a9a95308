#pragma once

// The boundary between the database layer and store operations: database
// failures become AppError, and a change of several statements runs as one
// unit. Stateless; the connection passed in belongs to one thread at a time.

#include <string_view>
#include <type_traits>
#include <utility>

#include "shared/db/error.h"
#include "shared/db/sqlite.h"
#include "shared/util/result.h"

namespace tessaravine::db {

// Runs a store operation's body, turning a database failure that escapes it
// into AppError::from_db_error. The body returns its value or an AppError.
template <class F>
auto guard(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const Error& error) {
    return AppError::from_db_error(error);
  }
}

// A count whose failure is harmless: a failing query counts as 0.
template <class... P>
int count_or_zero(Connection& conn, std::string_view sql, const P&... params) {
  try {
    return conn.query_scalar<int>(sql, params...);
  } catch (const Error&) {
    return 0;
  }
}

// Runs `body` (returning Result<T>) as one unit: committed when it gives a
// value, rolled back when it gives an error or throws, so a failure part-way
// leaves the database as it was. When the caller already has a transaction
// open, the unit is a savepoint of it and the caller's commit decides.
// `begin_sql` opens a transaction of its own ("BEGIN IMMEDIATE" for a change
// that reads before it writes, so a busy database waits at the start instead
// of failing half-way).
template <class T, class F>
Result<T> in_one_transaction(Connection& conn, F&& body, std::string_view begin_sql = "BEGIN") {
  struct Failed {
    AppError error;
  };
  auto checked = [&]() -> Result<T> {
    Result<T> result = body();
    if (!result.ok()) throw Failed{std::move(result).error()};
    return result;
  };
  try {
    if (conn.in_transaction()) return with_savepoint(conn, checked);
    return with_transaction(conn, begin_sql, checked);
  } catch (Failed& failed) {
    return std::move(failed.error);
  } catch (const Error& error) {
    return AppError::from_db_error(error);
  }
}

}  // namespace tessaravine::db

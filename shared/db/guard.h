#pragma once

#include <type_traits>

#include "shared/db/error.h"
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

}  // namespace tessaravine::db

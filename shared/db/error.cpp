/*
 * Converts a db::Error to a database AppError, keeping only its message.
 */
#include "shared/db/error.h"

#include "shared/models/app_error.h"

namespace tessaravine {

AppError AppError::from_db_error(const db::Error& error) { return database(error.what()); }

}  // namespace tessaravine

#pragma once

// The database key, compiled in from one generated file. A constant; safe
// from any thread.

#include <string_view>

namespace tessaravine::db {

// The key every database and backup file is encrypted with (a build setting).
// Never log or print it.
std::string_view database_key() noexcept;

}  // namespace tessaravine::db

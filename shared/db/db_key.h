#pragma once

#include <string_view>

namespace tessaravine::db {

// The key every database and backup file is encrypted with (a build setting).
// Never log or print it.
std::string_view database_key() noexcept;

}  // namespace tessaravine::db

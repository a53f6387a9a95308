/*
 * Captures errno and turns error numbers into text; last() must come before any other call that
 * may change errno.
 */
#include "shared/util/os_error.h"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace tessaravine {

OsError OsError::last() { return OsError{errno}; }

std::string OsError::text() const { return std::generic_category().message(code); }

std::string OsError::numbered_text() const { return fmt::format("{} (os error {})", text(), code); }

std::string os_error_text(int code) { return OsError{code}.text(); }

}  // namespace tessaravine

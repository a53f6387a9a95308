#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaravine {

// The current UTC time as stored text, e.g. 2025-03-01T08:15:30.123456700+00:00.
// Every created_at / updated_at the store writes comes from here.
std::string current_timestamp();

// A clock reading (seconds and nanoseconds since 1970, UTC) as stored text:
// no fraction on a whole second, else 3, 6 or 9 digits (the fewest that
// represent it exactly), always "+00:00". Byte order equals time order.
std::string format_timestamp(std::int64_t seconds, std::uint32_t nanos);

// Reads an RFC 3339 date and time with any offset ("Z" or +hh:mm/-hh:mm,
// an optional fraction): the instant in whole seconds since 1970 (UTC),
// fraction dropped. none for anything else.
std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text);

// The current UTC time in whole seconds since 1970.
std::int64_t current_unix_seconds();

}  // namespace tessaravine

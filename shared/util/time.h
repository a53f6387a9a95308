#pragma once

// Timestamps as the store writes them: now, or a given clock reading.
// Stateless; safe from any thread.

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

// Whole seconds since 1970 (rounded down) of an RFC 3339 time such as
// "2024-05-01T10:00:00.5+02:00" ("T" or a blank between date and time, "Z"
// or an offset); none when the text is no such time.
std::optional<std::int64_t> parse_rfc3339_seconds(std::string_view text);

// The current UTC time in whole seconds since 1970.
std::int64_t current_unix_seconds();

}  // namespace tessaravine

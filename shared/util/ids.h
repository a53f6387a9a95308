#pragma once

// Fresh record ids and API tokens. Safe from any thread: each thread draws
// from a random generator of its own.

#include <cstdint>
#include <string>

namespace tessaravine {

// A new record id: 36 characters, lower-case hexadecimal groups 8-4-4-4-12,
// version digit 4 and variant bits 10, made of the current time and 62
// random bits. Ids are compared as text and never parsed.
std::string generate_id();

// A new API token: 64 lower-case hexadecimal digits.
std::string generate_api_token();

// The id for a clock reading (seconds and nanoseconds since 1970) and one
// random value; generate_id is this with the current time.
std::string format_id(std::int64_t seconds, std::uint32_t nanos, std::uint64_t random);

// The token for a clock reading in nanoseconds (modulo 2^64) and four random
// values; generate_api_token is this with the current time.
std::string format_api_token(std::uint64_t clock_nanos, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                             std::uint64_t d);

}  // namespace tessaravine

#pragma once

// The bytes of JSON numbers and strings as the writer lays them out, and the
// descriptions of values in the reader's error texts. Stateless; safe from
// any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaravine::json {

// Shortest text that reads back to the same number, always with a decimal
// point or an exponent: 3.0, 0.3, 1e100, 1.5e-7, -0.0. Non-finite values have
// no JSON form; the writer writes them as null, these give "null" too.
void append_double(std::string& out, double value);
// The same for single precision, taken from the float's own shortest form
// (0.1f gives 0.1, not 0.10000000149011612).
void append_float(std::string& out, float value);

// A JSON string literal: quotation mark and backslash escaped, \b \t \n \f \r,
// other control characters as \u00xx; everything else unchanged. Bytes that
// are not valid UTF-8 are written as U+FFFD so the output is always valid.
void append_quoted(std::string& out, std::string_view text);

// Descriptions of a found value in the reader's error texts.
std::string describe_string(std::string_view text);  // string "a\"b"
std::string describe_integer(std::int64_t value);    // integer `-1`
std::string describe_unsigned(std::uint64_t value);  // integer `300`
std::string describe_float(double value);            // floating point `3.0`
std::string describe_value(const nlohmann::json& value);

}  // namespace tessaravine::json

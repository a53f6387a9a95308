/*
 * Reads and writes single JSON values of the plain C++ types, from text and from a value tree.
 * Integers from both sources meet in fit_integer, which takes a sign and a magnitude so that one
 * range check serves all widths; a number that does not fit is refused, not wrapped.
 * Floating-point types accept whole numbers too, while integer types refuse what was read as a
 * float.
 */
#pragma once

// Codecs of the scalar field types: std::string, bool, the integer types
// (error names u8, i32, ...) and the floating-point types (f32, f64).
// Stateless; safe from any thread.

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/json/codec/fields.h"
#include "shared/json/format.h"

namespace tessaravine::json {

template <>
struct Codec<std::string> {
  static bool read(TextReader& r, std::string& out) {
    r.skip_ws();
    if (r.peek() == '"') return r.read_string(out);
    return r.fail_invalid_type("a string");
  }
  static bool read(ValueReader& r, const nlohmann::json& v, std::string& out) {
    if (!v.is_string()) return r.fail_invalid_type(v, "a string");
    out = v.get_ref<const std::string&>();
    return true;
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static nlohmann::json to_value(const std::string& v) { return v; }
};

template <>
struct Codec<bool> {
  static bool read(TextReader& r, bool& out) {
    r.skip_ws();
    if (r.peek() == 't') {
      // out is set before the word is checked, so a misspelt word fails with out already changed.
      out = true;
      return r.read_ident("true");
    }
    if (r.peek() == 'f') {
      out = false;
      return r.read_ident("false");
    }
    return r.fail_invalid_type("a boolean");
  }
  static bool read(ValueReader& r, const nlohmann::json& v, bool& out) {
    if (!v.is_boolean()) return r.fail_invalid_type(v, "a boolean");
    out = v.get<bool>();
    return true;
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
  static nlohmann::json to_value(bool v) { return v; }
};

namespace detail {
// The name follows size and sign alone, so different C++ types of equal width share one name in
// error texts.
template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

// The number that starts here; anything else is "invalid type: ..., expected
// <name>".
inline bool read_number_of(TextReader& r, std::string_view name, Number& n) {
  r.skip_ws();
  const int c = r.peek();
  // A leading plus sign or decimal point is refused here as a wrong type, before the number is
  // read.
  if (c != '-' && !(c >= '0' && c <= '9')) return r.fail_invalid_type(name);
  return r.read_number(n);
}

// Stores magnitude/sign into out when it fits.
template <class T>
bool fit_integer(bool negative, std::uint64_t magnitude, T& out) {
  // A negative zero has magnitude 0 and takes the lower path, so unsigned types accept -0 as 0.
  if (negative && magnitude != 0) {
    if constexpr (std::is_signed_v<T>) {
      // The negative side reaches one further than the positive. For an 8-bit type limit is 128,
      // so magnitude 128 gives -128 and 129 is refused. The limit itself is handled apart because
      // 2^63 does not fit in std::int64_t and could not be negated there.
      const auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
      if (magnitude > limit) return false;
      out = magnitude == limit ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<std::int64_t>(magnitude));
      return true;
    } else {
      return false;
    }
  }
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
  out = static_cast<T>(magnitude);
  return true;
}
}  // namespace detail

// bool has its own codec above, and plain char is excluded, so a char member finds no codec here;
// signed char and unsigned char are treated as 8-bit numbers.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) struct Codec<T> {
  static constexpr std::string_view kName = detail::integer_name<T>();

  static bool read(TextReader& r, T& out) {
    Number n;
    if (!detail::read_number_of(r, kName, n)) return false;
    if (!n.is_integer) {
      return r.fail_data(fmt::format("invalid type: {}, expected {}", describe_float(n.value), kName), r.offset());
    }
    // overflow is tested first, so the magnitude of an overflowed literal is not used.
    if (!n.overflow && detail::fit_integer(n.negative, n.magnitude, out)) return true;
    return r.fail_data(fmt::format("invalid value: {}, expected {}", describe_integer_literal(n), kName), r.offset());
  }
  static bool read(ValueReader& r, const nlohmann::json& v, T& out) {
    bool fits = false;
    // is_number_integer is true for unsigned values as well, so they are taken first; values above
    // the std::int64_t maximum would otherwise be read through the signed type.
    if (v.is_number_unsigned()) {
      fits = detail::fit_integer(false, v.get<std::uint64_t>(), out);
    } else if (v.is_number_integer()) {
      const auto i = v.get<std::int64_t>();
      // Negating the smallest std::int64_t would overflow, so 1 is added before and after. For -5
      // this gives -(-4) + 1 = 5, and for the minimum it gives 2^63.
      const std::uint64_t mag = i < 0 ? static_cast<std::uint64_t>(-(i + 1)) + 1 : static_cast<std::uint64_t>(i);
      fits = detail::fit_integer(i < 0, mag, out);
    } else {
      return r.fail_invalid_type(v, kName);
    }
    if (fits) return true;
    return r.fail(fmt::format("invalid value: {}, expected {}", describe_value(v), kName));
  }
  static void write(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) {
      w.integer(v);
    } else {
      w.unsigned_integer(v);
    }
  }
  static nlohmann::json to_value(T v) { return v; }
};

template <class T>
requires std::is_floating_point_v<T>
struct Codec<T> {
  static constexpr std::string_view kName = sizeof(T) == 4 ? "f32" : "f64";

  static bool read(TextReader& r, T& out) {
    Number n;
    if (!detail::read_number_of(r, kName, n)) return false;
    if (n.is_integer) {
      double d = static_cast<double>(n.magnitude);
      if (n.overflow) std::from_chars(n.literal.data(), n.literal.data() + n.literal.size(), d);
      // from_chars reads the minus sign from the literal itself, so the sign is applied here only
      // when the magnitude was used. -0 becomes negative zero.
      out = static_cast<T>(n.negative && !n.overflow ? -d : d);
    } else {
      out = static_cast<T>(n.value);
    }
    return true;
  }
  static bool read(ValueReader& r, const nlohmann::json& v, T& out) {
    // Whole numbers in the tree pass too and are converted, matching the text reader.
    if (!v.is_number()) return r.fail_invalid_type(v, kName);
    out = v.get<T>();
    return true;
  }
  static void write(Writer& w, T v) { w.number(v); }
  static nlohmann::json to_value(T v) { return v; }
};

}  // namespace tessaravine::json

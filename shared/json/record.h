#pragma once

// Records as field tables.
//
// A record is declared once, as a table, and every JSON form follows from it:
// the object form and the array form read from JSON text and from a value
// tree, the compact and pretty text, the value tree, and all error texts.
//
//   struct CreateSpaceRequest {
//     std::string name;
//     std::optional<std::string> icon;
//     std::optional<std::string> color;
//   };
//
//   template <> struct json::Record<CreateSpaceRequest> {
//     static constexpr std::string_view name = "CreateSpaceRequest";
//     static constexpr Field<CreateSpaceRequest> fields[] = {
//         field<&CreateSpaceRequest::name>("name"),
//         field<&CreateSpaceRequest::icon>("icon"),
//         field<&CreateSpaceRequest::color>("color"),
//     };
//   };
//
//   json::from_text<CreateSpaceRequest>(body)   -> Result<CreateSpaceRequest, ReadError>
//   json::from_value<CreateSpaceRequest>(value) -> Result<CreateSpaceRequest, ReadError>
//   json::to_text(request)                      -> compact text, keys in table order
//   json::to_value(request)                     -> value tree
//
// The kind of a field follows from its member type: a std::optional member is
// optional (absent or null is none), any other member is required, unless the
// field is declared `kDefaulted`: then an absent key keeps the value the member
// has in a default-constructed record. The table order is the order of the
// written keys, of the array form and of the missing-key checks.
//
// Field types: std::string, bool, the integer types (error names u8, u32, i32,
// i64, ...), double, float, std::optional<T>, std::vector<T>, other records,
// and enumerations of fixed names (json::Enum<T>).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/json/error.h"
#include "shared/json/format.h"
#include "shared/json/reader.h"
#include "shared/json/writer.h"
#include "shared/util/result.h"

namespace tessaravine::json {

// Specialise with `name` and `fields` (see above).
template <class T>
struct Record;
// Specialise with `values`: an array of {name, enumerator} pairs.
template <class T>
struct Enum;
// HTTP bodies that carry an inner record's keys beside one key of their own
// (object form only). Specialise with `name`, `inner` (member pointer to the
// inner record), `extra_key` and `extra` (member pointer to an optional text).
template <class T>
struct Flattened;

template <class T>
concept RecordType = requires {
  Record<T>::name;
  Record<T>::fields;
};
template <class T>
concept EnumType = requires { Enum<T>::values; };
template <class T>
concept FlattenedType = requires { Flattened<T>::inner; };

// How one field type is read and written.
template <class T>
struct Codec;

enum class Presence { required, optional, defaulted };

enum FieldFlag : unsigned {
  kDefaulted = 1,     // absent: the member keeps its default value
  kOmitWhenNone = 2,  // an optional member that is none is left out when written
};

template <class Owner>
struct Field {
  std::string_view key;
  Presence presence;
  bool omit_when_none;
  bool (*read_text)(TextReader&, Owner&);
  bool (*read_value)(ValueReader&, const nlohmann::json&, Owner&);
  void (*write)(Writer&, const Owner&);
  nlohmann::json (*to_value)(const Owner&);
  bool (*is_none)(const Owner&);
};

namespace detail {

template <class M>
struct member_traits;
template <class C, class V>
struct member_traits<V C::*> {
  using owner = C;
  using value = V;
};
template <auto M>
using owner_t = typename member_traits<decltype(M)>::owner;
template <auto M>
using value_t = typename member_traits<decltype(M)>::value;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <auto M>
bool read_text_member(TextReader& r, owner_t<M>& o) {
  return Codec<value_t<M>>::read(r, o.*M);
}
template <auto M>
bool read_value_member(ValueReader& r, const nlohmann::json& v, owner_t<M>& o) {
  return Codec<value_t<M>>::read(r, v, o.*M);
}
template <auto M>
void write_member(Writer& w, const owner_t<M>& o) {
  Codec<value_t<M>>::write(w, o.*M);
}
template <auto M>
nlohmann::json member_to_value(const owner_t<M>& o) {
  return Codec<value_t<M>>::to_value(o.*M);
}
template <auto M>
bool member_is_none(const owner_t<M>& o) {
  if constexpr (is_optional<value_t<M>>::value) {
    return !(o.*M).has_value();
  } else {
    return false;
  }
}

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

template <class T>
std::size_t find_field(std::string_view key) {
  const auto& fields = Record<T>::fields;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (fields[i].key == key) return i;
  }
  return npos;
}

std::string array_expectation(std::string_view name, std::size_t fields);

}  // namespace detail

template <auto M>
constexpr Field<detail::owner_t<M>> field(std::string_view key, unsigned flags = 0) {
  using V = detail::value_t<M>;
  Presence presence = (flags & kDefaulted) ? Presence::defaulted
                      : detail::is_optional<V>::value ? Presence::optional
                                                      : Presence::required;
  return {key,
          presence,
          (flags & kOmitWhenNone) != 0,
          &detail::read_text_member<M>,
          &detail::read_value_member<M>,
          &detail::write_member<M>,
          &detail::member_to_value<M>,
          &detail::member_is_none<M>};
}

// "struct Name" and "struct Name with N elements".
template <class T>
const std::string& struct_expectation() {
  static const std::string text = fmt::format("struct {}", Record<T>::name);
  return text;
}
template <class T>
const std::string& array_expectation() {
  static const std::string text = detail::array_expectation(Record<T>::name, std::size(Record<T>::fields));
  return text;
}

// ---------------------------------------------------------------------------
// Scalars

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
template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

// Stores magnitude/sign into out when it fits.
template <class T>
bool fit_integer(bool negative, std::uint64_t magnitude, T& out) {
  if (negative && magnitude != 0) {
    if constexpr (std::is_signed_v<T>) {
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

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
struct Codec<T> {
  static constexpr std::string_view kName = detail::integer_name<T>();

  static bool read(TextReader& r, T& out) {
    r.skip_ws();
    const int c = r.peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return r.fail_invalid_type(kName);
    Number n;
    if (!r.read_number(n)) return false;
    if (!n.is_integer) {
      return r.fail_data(fmt::format("invalid type: {}, expected {}", describe_float(n.value), kName), r.offset());
    }
    if (!n.overflow && detail::fit_integer(n.negative, n.magnitude, out)) return true;
    return r.fail_data(fmt::format("invalid value: {}, expected {}", describe_integer_literal(n), kName), r.offset());
  }
  static bool read(ValueReader& r, const nlohmann::json& v, T& out) {
    bool fits = false;
    if (v.is_number_unsigned()) {
      fits = detail::fit_integer(false, v.get<std::uint64_t>(), out);
    } else if (v.is_number_integer()) {
      const auto i = v.get<std::int64_t>();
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
    r.skip_ws();
    const int c = r.peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return r.fail_invalid_type(kName);
    Number n;
    if (!r.read_number(n)) return false;
    if (n.is_integer) {
      double d = static_cast<double>(n.magnitude);
      if (n.overflow) std::from_chars(n.literal.data(), n.literal.data() + n.literal.size(), d);
      out = static_cast<T>(n.negative && !n.overflow ? -d : d);
    } else {
      out = static_cast<T>(n.value);
    }
    return true;
  }
  static bool read(ValueReader& r, const nlohmann::json& v, T& out) {
    if (!v.is_number()) return r.fail_invalid_type(v, kName);
    out = v.get<T>();
    return true;
  }
  static void write(Writer& w, T v) { w.number(v); }
  static nlohmann::json to_value(T v) { return v; }
};

// ---------------------------------------------------------------------------
// Optional values and lists

template <class T>
struct Codec<std::optional<T>> {
  static bool read(TextReader& r, std::optional<T>& out) {
    r.skip_ws();
    if (r.peek() == 'n') {
      out.reset();
      return r.read_ident("null");
    }
    out.emplace();
    return Codec<T>::read(r, *out);
  }
  static bool read(ValueReader& r, const nlohmann::json& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    out.emplace();
    return Codec<T>::read(r, v, *out);
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
  static nlohmann::json to_value(const std::optional<T>& v) { return v ? Codec<T>::to_value(*v) : nlohmann::json(); }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(TextReader& r, std::vector<T>& out) {
    r.skip_ws();
    if (r.peek() != '[') return r.fail_invalid_type("a sequence");
    if (!r.enter()) return false;
    out.clear();
    r.skip_ws();
    if (r.peek() == ']') {
      r.bump();
      r.leave();
      return true;
    }
    for (std::size_t i = 0;; ++i) {
      out.emplace_back();
      if (!Codec<T>::read(r, out.back())) {
        r.prepend_index(i);
        return false;
      }
      const TextReader::Next next = r.next_item(']');
      if (next == TextReader::Next::failed) return false;
      if (next == TextReader::Next::closed) {
        r.leave();
        return true;
      }
    }
  }
  static bool read(ValueReader& r, const nlohmann::json& v, std::vector<T>& out) {
    if (!v.is_array()) return r.fail_invalid_type(v, "a sequence");
    if (!r.enter()) return false;
    out.clear();
    out.reserve(v.size());
    std::size_t i = 0;
    for (const auto& item : v) {
      out.emplace_back();
      if (!Codec<T>::read(r, item, out.back())) {
        r.prepend_index(i);
        return false;
      }
      ++i;
    }
    r.leave();
    return true;
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    // A long list reserves room for the rest once the first items show
    // about how long one is.
    constexpr std::size_t kSample = 16;
    const std::size_t start = w.size();
    std::size_t written = 0;
    for (const auto& item : v) {
      Codec<T>::write(w, item);
      if (++written == kSample && v.size() >= 4 * kSample) {
        const std::size_t per_item = (w.size() - start) / kSample + 1;
        const std::size_t rest = v.size() - kSample;
        w.expect_more(per_item * rest + per_item * rest / 8);
      }
    }
    w.end_array();
  }
  static nlohmann::json to_value(const std::vector<T>& v) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : v) out.push_back(Codec<T>::to_value(item));
    return out;
  }
};

// ---------------------------------------------------------------------------
// Records

// Writes the record's members without the braces (for records that are
// written flat inside another one).
template <RecordType T>
void write_fields(Writer& w, const T& v) {
  for (const auto& f : Record<T>::fields) {
    if (f.omit_when_none && f.is_none(v)) continue;
    w.key(f.key);
    f.write(w, v);
  }
}

template <RecordType T>
struct Codec<T> {
  using R = Record<T>;
  static constexpr std::size_t kCount = std::size(R::fields);
  static_assert(kCount > 0 && kCount <= 64, "a record has 1 to 64 fields");

  static bool read(TextReader& r, T& out) {
    r.skip_ws();
    const int c = r.peek();
    if (c == '{') return read_object(r, out);
    if (c == '[') return read_array(r, out);
    return r.fail_invalid_type(struct_expectation<T>());
  }

  static bool read_object(TextReader& r, T& out) {
    if (!r.enter()) return false;
    std::uint64_t seen = 0;
    r.skip_ws();
    if (r.peek() == '}') {
      r.bump();
    } else {
      for (;;) {
        if (!r.expect_key()) return false;
        std::string_view key;
        if (!r.read_string(key)) return false;
        const std::size_t index = detail::find_field<T>(key);
        if (index != detail::npos && (seen >> index & 1) != 0) {
          return r.fail_data(fmt::format("duplicate field `{}`", key), r.offset());
        }
        if (!r.read_colon()) return false;
        if (index != detail::npos) {
          const auto& f = R::fields[index];
          if (!f.read_text(r, out)) {
            r.prepend_key(f.key);
            return false;
          }
          seen |= std::uint64_t{1} << index;
        } else {
          std::string unknown(key);  // the skip reuses the key's buffer
          if (!r.skip_value(false)) {
            r.prepend_key(unknown);
            return false;
          }
        }
        const TextReader::Next next = r.next_item('}');
        if (next == TextReader::Next::failed) return false;
        if (next == TextReader::Next::closed) break;
      }
    }
    r.leave();
    for (std::size_t i = 0; i < kCount; ++i) {
      if (R::fields[i].presence == Presence::required && (seen >> i & 1) == 0) {
        return r.fail_data(fmt::format("missing field `{}`", R::fields[i].key), r.offset());
      }
    }
    return true;
  }

  static bool read_array(TextReader& r, T& out) {
    if (!r.enter()) return false;
    std::size_t count = 0;
    bool closed = false;
    r.skip_ws();
    if (r.peek() == ']') {
      r.bump();
      closed = true;
    }
    while (!closed && count < kCount) {
      if (!R::fields[count].read_text(r, out)) {
        r.prepend_index(count);
        return false;
      }
      ++count;
      r.skip_ws();
      const int c = r.peek();
      if (count == kCount) break;
      if (c == ',') {
        r.bump();
        r.skip_ws();
        if (r.peek() == ']') return r.fail_syntax_here("trailing comma");
        continue;
      }
      if (c == ']') {
        r.bump();
        closed = true;
        break;
      }
      return r.fail_array_separator();
    }
    if (!closed) {
      // Every field is read: the array must end here.
      const int c = r.peek();
      if (c == ',') {
        r.bump();
        r.skip_ws();
        if (r.peek() == ']') return r.fail_syntax_here("trailing comma");
        return r.fail_syntax_here("trailing characters");
      }
      if (c != ']') {
        if (r.at_end()) return r.fail_syntax("EOF while parsing a list", r.offset());
        return r.fail_syntax_here("trailing characters");
      }
      r.bump();
    }
    r.leave();
    for (std::size_t i = count; i < kCount; ++i) {
      if (R::fields[i].presence != Presence::defaulted) {
        return r.fail_data(fmt::format("invalid length {}, expected {}", count, array_expectation<T>()), r.offset());
      }
    }
    return true;
  }

  static bool read(ValueReader& r, const nlohmann::json& v, T& out) {
    if (v.is_object()) {
      if (!r.enter()) return false;
      std::uint64_t seen = 0;
      for (auto it = v.begin(); it != v.end(); ++it) {
        const std::size_t index = detail::find_field<T>(it.key());
        if (index == detail::npos) continue;
        if (!R::fields[index].read_value(r, it.value(), out)) {
          r.prepend_key(R::fields[index].key);
          return false;
        }
        seen |= std::uint64_t{1} << index;
      }
      r.leave();
      for (std::size_t i = 0; i < kCount; ++i) {
        if (R::fields[i].presence == Presence::required && (seen >> i & 1) == 0) {
          return r.fail(fmt::format("missing field `{}`", R::fields[i].key));
        }
      }
      return true;
    }
    if (v.is_array()) {
      if (!r.enter()) return false;
      const std::size_t n = v.size();
      for (std::size_t i = 0; i < kCount; ++i) {
        if (i < n) {
          if (!R::fields[i].read_value(r, v[i], out)) {
            r.prepend_index(i);
            return false;
          }
        } else if (R::fields[i].presence != Presence::defaulted) {
          return r.fail(fmt::format("invalid length {}, expected {}", n, array_expectation<T>()));
        }
      }
      if (n > kCount) return r.fail(fmt::format("invalid length {}, expected fewer elements in array", n));
      r.leave();
      return true;
    }
    return r.fail_invalid_type(v, struct_expectation<T>());
  }

  static void write(Writer& w, const T& v) {
    w.begin_object();
    write_fields(w, v);
    w.end_object();
  }

  static nlohmann::json to_value(const T& v) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& f : R::fields) {
      if (f.omit_when_none && f.is_none(v)) continue;
      out[std::string(f.key)] = f.to_value(v);
    }
    return out;
  }
};

// ---------------------------------------------------------------------------
// Fixed names: a string naming one of them, or an object whose single key
// names one and whose value is null.

namespace detail {
std::string variant_expectation(const std::vector<std::string_view>& names);
}

template <EnumType T>
struct Codec<T> {
  static const std::string& expectation() {
    static const std::string text = [] {
      std::vector<std::string_view> names;
      for (const auto& [name, value] : Enum<T>::values) names.push_back(name);
      return detail::variant_expectation(names);
    }();
    return text;
  }
  static bool find(ValueReader& r, std::string_view name, T& out) {
    for (const auto& [n, value] : Enum<T>::values) {
      if (n == name) {
        out = value;
        return true;
      }
    }
    return r.fail(fmt::format("unknown variant `{}`, expected {}", name, expectation()));
  }
  static bool read(ValueReader& r, const nlohmann::json& v, T& out) {
    if (v.is_string()) return find(r, v.get_ref<const std::string&>(), out);
    if (v.is_object()) {
      if (v.size() != 1) return r.fail("invalid value: map, expected map with a single key");
      auto it = v.begin();
      if (!find(r, it.key(), out)) return false;
      if (!it.value().is_null()) return r.fail_invalid_type(it.value(), "unit");
      return true;
    }
    return r.fail_invalid_type(v, "string or map");
  }
  static bool read(TextReader& r, T& out) {
    nlohmann::json v;
    if (!parse_value(r, v)) return false;
    ValueReader vr;
    if (read(vr, v, out)) return true;
    return r.fail_data(std::move(vr.error.message), r.offset());
  }
  static std::string_view name_of(T v) {
    for (const auto& [n, value] : Enum<T>::values) {
      if (value == v) return n;
    }
    return {};
  }
  static void write(Writer& w, T v) { w.string(name_of(v)); }
  static nlohmann::json to_value(T v) { return std::string(name_of(v)); }
};

// ---------------------------------------------------------------------------
// Flattened bodies (object form only)

namespace detail {
template <FlattenedType T>
using inner_t = typename member_traits<std::remove_cv_t<decltype(Flattened<T>::inner)>>::value;
}

template <FlattenedType T>
const std::string& flattened_expectation() {
  static const std::string text = fmt::format("struct {}", Flattened<T>::name);
  return text;
}

// The members are read in order: the extra key into the outer record, every
// other member held back (well-formed, counted towards the nesting limit).
// After the closing brace the inner record is read from the held members;
// its failures carry no path and the position of the object's end.
template <FlattenedType T>
bool read_flattened(TextReader& r, T& out) {
  using F = Flattened<T>;
  using Inner = detail::inner_t<T>;
  using R = Record<Inner>;
  r.skip_ws();
  if (r.peek() != '{') return r.fail_invalid_type(flattened_expectation<T>());
  if (!r.enter()) return false;
  struct Held {
    std::string key;
    std::size_t from;
    std::size_t to;
  };
  std::vector<Held> held;
  bool extra_seen = false;
  r.skip_ws();
  if (r.peek() == '}') {
    r.bump();
  } else {
    for (;;) {
      if (!r.expect_key()) return false;
      std::string_view key_view;
      if (!r.read_string(key_view)) return false;
      const bool is_extra = key_view == F::extra_key;
      if (is_extra && extra_seen) {
        return r.fail_data(fmt::format("duplicate field `{}`", F::extra_key), r.offset());
      }
      std::string key = is_extra ? std::string() : std::string(key_view);
      if (!r.read_colon()) return false;
      if (is_extra) {
        if (!Codec<std::optional<std::string>>::read(r, out.*F::extra)) {
          r.prepend_key(F::extra_key);
          return false;
        }
        extra_seen = true;
      } else {
        r.skip_ws();
        const std::size_t from = r.offset();
        if (!r.skip_value(true)) {
          r.prepend_key(key);
          return false;
        }
        held.push_back({std::move(key), from, r.offset()});
      }
      const TextReader::Next next = r.next_item('}');
      if (next == TextReader::Next::failed) return false;
      if (next == TextReader::Next::closed) break;
    }
  }
  r.leave();

  const std::size_t object_end = r.offset();
  const std::size_t text_end = r.end_offset();
  Inner& inner = out.*F::inner;
  std::uint64_t seen = 0;
  auto fail_inner = [&]() {
    r.reset(object_end, text_end);
    ReadError& e = r.error();
    e.kind = ReadError::Kind::data;
    e.path.clear();
    r.set_position(object_end);
    return false;
  };
  for (const Held& h : held) {
    const std::size_t index = detail::find_field<Inner>(h.key);
    if (index == detail::npos) continue;
    if ((seen >> index & 1) != 0) {
      r.fail_data(fmt::format("duplicate field `{}`", h.key), object_end);
      return fail_inner();
    }
    r.reset(h.from, h.to);
    if (!R::fields[index].read_text(r, inner)) return fail_inner();
    seen |= std::uint64_t{1} << index;
  }
  r.reset(object_end, text_end);
  for (std::size_t i = 0; i < std::size(R::fields); ++i) {
    if (R::fields[i].presence == Presence::required && (seen >> i & 1) == 0) {
      return r.fail_data(fmt::format("missing field `{}`", R::fields[i].key), object_end);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Entry points

struct TextOptions {
  // Read the first value only and ignore what follows it (HTTP bodies).
  bool allow_trailing = false;
};

template <class T>
Result<T, ReadError> from_text(std::string_view text, TextOptions options = {}) {
  TextReader r(text);
  T out{};
  bool ok;
  if constexpr (FlattenedType<T>) {
    ok = read_flattened(r, out);
  } else {
    ok = Codec<T>::read(r, out);
  }
  if (ok && (options.allow_trailing || r.expect_end())) return out;
  return std::move(r.error());
}

template <class T>
Result<T, ReadError> from_value(const nlohmann::json& value) {
  ValueReader r;
  T out{};
  if (Codec<T>::read(r, value, out)) return out;
  return std::move(r.error);
}

template <class T>
std::string to_text(const T& value, Style style = Style::compact) {
  Writer w(style);
  Codec<T>::write(w, value);
  return std::move(w).take();
}

template <class T>
nlohmann::json to_value(const T& value) {
  return Codec<T>::to_value(value);
}

// The one-text forms that the named readers of each record give.
template <class T>
Result<T, std::string> from_text_message(std::string_view text) {
  auto r = from_text<T>(text);
  if (r) return std::move(r).value();
  return r.error().text();
}
template <class T>
Result<T, std::string> from_value_message(const nlohmann::json& value) {
  auto r = from_value<T>(value);
  if (r) return std::move(r).value();
  return r.error().text();
}

// ---------------------------------------------------------------------------
// Command arguments

// Why a command's argument could not be read: the whole text the page gets,
// "invalid args `{key}` for command `{command}`: {reader text}".
struct ArgError {
  std::string text;
};

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view error);

// Takes the argument `key` from the call's arguments and reads it. A missing
// key is an error unless T is std::optional (then it is none). Arguments
// that arrived as raw bytes (a binary value) hold no keys at all.
template <class T>
Result<T, ArgError> arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
  if (args.is_binary()) {
    return ArgError{invalid_args_text(
        key, command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key))};
  }
  const nlohmann::json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) value = &*it;
  }
  if (value == nullptr) {
    if constexpr (detail::is_optional<T>::value) {
      return T{};
    } else {
      return ArgError{invalid_args_text(key, command, fmt::format("command {} missing required key {}", command, key))};
    }
  }
  auto read = from_value<T>(*value);
  if (!read) return ArgError{invalid_args_text(key, command, read.error().text())};
  return std::move(read).value();
}

}  // namespace tessaravine::json

/*
 * Reads and writes a type by walking its Record table, calling each member's codec through the
 * function pointers in the entry. The first character, or the kind of the tree value, picks the
 * object or the array form. Object readers keep a bit mask of the fields read, which missing_field
 * checks at the end; array readers go by position and count. When a member fails, its key or index
 * is put in front of the error path before false is returned.
 */
#pragma once

// The codec of a record: its object form (keys in any order, unknown keys
// skipped, a repeated or missing required key refused) and its array form
// (fields in table order), from text and from a value tree. Stateless; safe
// from any thread.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/json/codec/fields.h"

namespace tessaravine::json {

// Writes the record's members without the braces (for records that are
// written flat inside another one).
template <RecordType T>
void write_fields(Writer& w, const T& v) {
  // A none field without the omit flag is not skipped here; its codec writes null.
  for (const auto& f : Record<T>::fields) {
    if (f.omit_when_none && f.is_none(v)) continue;
    w.key(f.key);
    f.write(w, v);
  }
}

namespace detail {

// The first required field of T that `seen` (bit i: field i read) lacks.
template <class T>
const Field<T>* missing_field(std::uint64_t seen) {
  const auto& fields = Record<T>::fields;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    // Optional and defaulted fields are passed over. With three required fields and seen = 0b101,
    // bit 1 is clear, so the second entry is returned.
    if (fields[i].presence == Presence::required && (seen >> i & 1) == 0) return &fields[i];
  }
  return nullptr;
}

}  // namespace detail

template <RecordType T>
struct Codec<T> {
  using R = Record<T>;
  static constexpr std::size_t kCount = std::size(R::fields);
  // The limit comes from seen, a 64-bit mask with one bit per field: shifting by 64 for a further
  // field would be undefined.
  static_assert(kCount > 0 && kCount <= 64, "a record has 1 to 64 fields");

  static bool read(TextReader& r, T& out) {
    r.skip_ws();
    const int c = r.peek();
    if (c == '{') return read_object(r, out);
    if (c == '[') return read_array(r, out);
    return r.fail_invalid_type(struct_expectation<T>());
  }

  static bool read_object(TextReader& r, T& out) {
    std::uint64_t seen = 0;
    const bool read = r.read_object([&](std::string_view key) {
      const std::size_t index = detail::find_field<T>(key);
      // The test comes before the colon and value are read, so a repeated key is refused without
      // overwriting the member. Unknown keys have no bit and may repeat.
      if (index != detail::npos && (seen >> index & 1) != 0) {
        return r.fail_data(fmt::format("duplicate field `{}`", key), r.offset());
      }
      if (!r.read_colon()) return false;
      if (index == detail::npos) {
        std::string unknown(key);  // the skip reuses the key's buffer
        if (r.skip_value(false)) return true;
        r.prepend_key(unknown);
        return false;
      }
      const auto& f = R::fields[index];
      if (!f.read_text(r, out)) {
        r.prepend_key(f.key);
        return false;
      }
      seen |= std::uint64_t{1} << index;
      return true;
    });
    if (!read) return false;
    if (const auto* f = detail::missing_field<T>(seen)) {
      return r.fail_data(fmt::format("missing field `{}`", f->key), r.offset());
    }
    return true;
  }

  static bool read_array(TextReader& r, T& out) {
    if (!r.enter()) return false;
    std::size_t count = 0;
    bool closed = false;
    r.skip_ws();
    // An empty array never enters the loop and leaves count at 0, so it passes only when each
    // field is kDefaulted.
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
      // After the last field a comma is no longer a separator, so the loop stops here and leaves
      // the next character to the check below.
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
      // For a record of two fields, [1,2,] is refused here as a trailing comma and [1,2,3] as
      // trailing characters.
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
    // An array may stop early only where the remaining fields are all kDefaulted. A std::optional
    // field does not qualify, although the object form may leave it out, because nothing in an
    // array says which position was skipped.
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
      // A nlohmann::json object holds each key once, so repeats need no test here. It is walked in
      // key order, not table order, which decides which of several bad members is reported.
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
      if (const auto* f = detail::missing_field<T>(seen)) return r.fail(fmt::format("missing field `{}`", f->key));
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
      // This comes after the fields are read, so a bad element is reported ahead of the surplus
      // length, and out is already filled when the surplus is refused.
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

  // nlohmann::json sorts object keys by default, so the table order that write keeps is not
  // preserved in the tree.
  static nlohmann::json to_value(const T& v) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& f : R::fields) {
      if (f.omit_when_none && f.is_none(v)) continue;
      out[std::string(f.key)] = f.to_value(v);
    }
    return out;
  }
};

}  // namespace tessaravine::json

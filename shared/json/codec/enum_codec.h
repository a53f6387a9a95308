/*
 * Translates between enumerators and names by scanning the Enum table from the start, in both
 * directions. Text is first parsed into a value tree and handed to the tree reader, so both inputs
 * follow the same rules; a failure there is carried over to the text reader.
 */
#pragma once

// The codec of an enumeration of fixed names: a string naming one of them,
// or an object whose single key names one and whose value is null.
// Stateless; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/json/codec/fields.h"

namespace tessaravine::json {

namespace detail {
std::string variant_expectation(const std::vector<std::string_view>& names);
}

template <EnumType T>
struct Codec<T> {
  // The text is built once per enumeration, on first use; C++ makes the initialisation of a local
  // static thread-safe.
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
      // find has already stored the enumerator by now, so out is changed even when this refuses
      // the value.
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
    // The whole value is parsed before its name is checked, so the error's position is the offset
    // after it.
    return r.fail_data(std::move(vr.error.message), r.offset());
  }
  // If two names share an enumerator, the first in the table is returned. A value outside the
  // table gives an empty name.
  static std::string_view name_of(T v) {
    for (const auto& [n, value] : Enum<T>::values) {
      if (value == v) return n;
    }
    return {};
  }
  static void write(Writer& w, T v) { w.string(name_of(v)); }
  static nlohmann::json to_value(T v) { return std::string(name_of(v)); }
};

}  // namespace tessaravine::json

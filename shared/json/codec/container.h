/*
 * Builds the codec of an optional or a list out of the codec of its element type, so nested types
 * work by recursion. A failure in an element ends the read at once and is passed up, with the
 * output left as far as it had been filled.
 */
#pragma once

// Codecs of std::optional<T> (null or absent is none) and std::vector<T>.
// Stateless; safe from any thread.

#include <cstddef>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared/json/codec/fields.h"

namespace tessaravine::json {

template <class T>
struct Codec<std::optional<T>> {
  static bool read(TextReader& r, std::optional<T>& out) {
    r.skip_ws();
    // No other JSON value starts with n, so one character decides; read_ident then checks the
    // whole word.
    if (r.peek() == 'n') {
      out.reset();
      return r.read_ident("null");
    }
    // The value is made before it is read, so T needs a default constructor, and after a failure
    // the optional still holds a value.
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
    out.clear();
    return r.read_array([&] {
      out.emplace_back();
      return Codec<T>::read(r, out.back());
    });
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
        // With 100 items whose first 16 raise size() by 320, per_item is 320 / 16 + 1 = 21 and
        // rest is 84, so 1764 + 220 = 1984 is asked for, an eighth above the estimate. Lists under
        // 64 items skip this.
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

}  // namespace tessaravine::json

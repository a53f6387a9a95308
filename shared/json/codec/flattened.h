#pragma once

// Reading of flattened HTTP bodies: an inner record's keys beside one key of
// the body's own, object form only. Stateless; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "shared/json/codec/container.h"
#include "shared/json/codec/fields.h"
#include "shared/json/codec/record_codec.h"
#include "shared/json/codec/scalar.h"

namespace tessaravine::json {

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
  struct Held {
    std::string key;
    std::size_t from;
    std::size_t to;
  };
  std::vector<Held> held;
  bool extra_seen = false;
  const bool read = r.read_object([&](std::string_view key_view) {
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
      return true;
    }
    r.skip_ws();
    const std::size_t from = r.offset();
    if (!r.skip_value(true)) {
      r.prepend_key(key);
      return false;
    }
    held.push_back({std::move(key), from, r.offset()});
    return true;
  });
  if (!read) return false;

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
  if (const auto* f = detail::missing_field<Inner>(seen)) {
    return r.fail_data(fmt::format("missing field `{}`", f->key), object_end);
  }
  return true;
}

}  // namespace tessaravine::json

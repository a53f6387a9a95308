#pragma once

// The declarations every codec builds on: the Record, Enum and Flattened
// tables a type specialises, the Codec that reads and writes one field type,
// and the Field entries of a record's table made by field<&T::member>().
// Tables are constant; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/json/reader.h"
#include "shared/json/writer.h"

namespace tessaravine::json {

// Specialise with `name` and `fields` (see record.h).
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
concept EnumType = requires {
  Enum<T>::values;
};
template <class T>
concept FlattenedType = requires {
  Flattened<T>::inner;
};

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
  Presence presence = (flags & kDefaulted)            ? Presence::defaulted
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

}  // namespace tessaravine::json

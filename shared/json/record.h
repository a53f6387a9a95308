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
//
// This header gathers the codecs (shared/json/codec/) and adds the entry
// points. Tables are constant and reads keep their state on the stack: safe
// from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared/json/codec/container.h"
#include "shared/json/codec/enum_codec.h"
#include "shared/json/codec/fields.h"
#include "shared/json/codec/flattened.h"
#include "shared/json/codec/record_codec.h"
#include "shared/json/codec/scalar.h"
#include "shared/json/error.h"
#include "shared/json/reader.h"
#include "shared/json/writer.h"
#include "shared/util/result.h"

namespace tessaravine::json {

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

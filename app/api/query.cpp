/*
 * Turns a query string into typed records. Each read_query names its fields in a small table; the
 * text is split and decoded into pairs, the pairs are matched against the table and converted by
 * kind, and a short lambda builds the record from the values by position. The first failure ends
 * the reading and is returned as a message for the 400 reply. State is local to each call.
 */
#include "app/api/query.h"

#include <array>
#include <limits>

#include "shared/util/text.h"

namespace tessaravine::app::api {

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the '%'. "%41" gives 4 * 16 + 1 = 65, 'A'; "%4" at the
    // end and "%zz" are kept as written.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  auto decode = [](std::string_view part) {
    std::string plus(part);
    // Plus signs become spaces before the escapes are decoded; in the other order "%2B", an
    // escaped plus, would end up as a space too.
    for (char& c : plus) {
      if (c == '+') c = ' ';
    }
    // Decoding can produce any bytes, so the UTF-8 pass has to come after it.
    return utf8_lossy(percent_decode(plus));
  };
  std::size_t start = 0;
  // `start` may equal the size after a trailing '&'; substr then gives an empty piece, which is
  // skipped, and the loop ends.
  while (start <= query.size()) {
    std::size_t amp = query.find('&', start);
    std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      // A name without '=' counts as present with an empty value. Otherwise the first '=' splits,
      // so "a=b=c" gives "a" and "b=c".
      if (eq == std::string_view::npos) pairs.emplace_back(decode(piece), std::string());
      else pairs.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return pairs;
}

// Accepts an optional sign and decimal digits, nothing else. Since '+' in a query decodes to a
// space, "limit=+5" fails here while "limit=%2B5" reads as 5.
Result<std::int32_t, std::string> parse_query_int32(std::string_view text) {
  if (text.empty()) return std::string("cannot parse integer from empty string");
  bool negative = false;
  std::string_view digits = text;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
    if (digits.empty()) return std::string("invalid digit found in string");
  }
  // The range is checked after every digit, so the 64-bit value can't overflow however long the
  // input is. -2147483648 passes and 2147483648 doesn't.
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::string("invalid digit found in string");
    value = value * 10 + (c - '0');
    if (!negative && value > std::numeric_limits<std::int32_t>::max()) {
      return std::string("number too large to fit in target type");
    }
    if (negative && -value < std::numeric_limits<std::int32_t>::min()) {
      return std::string("number too small to fit in target type");
    }
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

Result<std::vector<std::optional<QueryValue>>, std::string> read_query_fields(std::string_view query,
                                                                              std::span<const QueryField> fields) {
  // One slot per field, in table order; an empty slot means the field hasn't been seen.
  std::vector<std::optional<QueryValue>> values(fields.size());
  for (auto& [key, value] : parse_urlencoded(query)) {
    std::size_t index = 0;
    while (index < fields.size() && fields[index].key != key) ++index;
    // Unknown names are ignored, even when repeated; a repeated known one is an error, whatever
    // its second value.
    if (index == fields.size()) continue;
    if (values[index]) return "duplicate field `" + key + "`";
    switch (fields[index].kind) {
      case QueryKind::Text:
        values[index] = std::move(value);
        break;
      case QueryKind::Flag:
        // Exact match: "True", "1" and an empty value are rejected.
        if (value == "true") values[index] = true;
        else if (value == "false") values[index] = false;
        else return std::string("provided string was not `true` or `false`");
        break;
      case QueryKind::Int32: {
        auto number = parse_query_int32(value);
        // "limit=" is an error, not an absent limit.
        if (!number.ok()) return number.error();
        values[index] = *number;
        break;
      }
    }
  }
  // Runs after all pairs are read, so a bad value is reported before a missing field. Presence is
  // enough: "url=" satisfies a required text field.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !values[i]) return "missing field `" + std::string(fields[i].key) + "`";
  }
  return values;
}

namespace {

// Moves the string out of the slot, so a slot should be read once. As with `flag` and `int32`,
// std::get throws when the slot holds another type; the helper must match the kind in the table.
std::optional<std::string> text(std::optional<QueryValue>& v) {
  if (!v) return std::nullopt;
  return std::get<std::string>(std::move(*v));
}
std::optional<bool> flag(const std::optional<QueryValue>& v) {
  if (!v) return std::nullopt;
  return std::get<bool>(*v);
}
std::optional<std::int32_t> int32(const std::optional<QueryValue>& v) {
  if (!v) return std::nullopt;
  return std::get<std::int32_t>(*v);
}

// `build` gets the values by non-const reference because `text` moves from them. Its indexes are
// positions in `fields`: reordering a table means changing its lambda too.
template <std::size_t N, class Build>
auto read_with(std::string_view query, const std::array<QueryField, N>& fields, Build&& build)
    -> Result<decltype(build(std::declval<std::vector<std::optional<QueryValue>>&>())), std::string> {
  auto values = read_query_fields(query, fields);
  if (!values.ok()) return values.error();
  return build(*values);
}

}  // namespace

template <>
Result<SpaceQuery, std::string> read_query<SpaceQuery>(std::string_view query) {
  static constexpr std::array<QueryField, 1> fields{{{"space_id", QueryKind::Text, false}}};
  return read_with(query, fields, [](auto& v) { return SpaceQuery{text(v[0])}; });
}

template <>
Result<ListQuery, std::string> read_query<ListQuery>(std::string_view query) {
  static constexpr std::array<QueryField, 2> fields{
      {{"space_id", QueryKind::Text, false}, {"include_folders", QueryKind::Flag, false}}};
  return read_with(query, fields, [](auto& v) { return ListQuery{text(v[0]), flag(v[1])}; });
}

template <>
Result<UrlQuery, std::string> read_query<UrlQuery>(std::string_view query) {
  static constexpr std::array<QueryField, 2> fields{
      {{"url", QueryKind::Text, true}, {"space_id", QueryKind::Text, false}}};
  // The dereference relies on the `true` in the table: a missing url has already been reported, so
  // slot 0 is filled. Making the field optional would leave an empty optional to dereference.
  return read_with(query, fields, [](auto& v) { return UrlQuery{*text(v[0]), text(v[1])}; });
}

template <>
Result<TagQuery, std::string> read_query<TagQuery>(std::string_view query) {
  static constexpr std::array<QueryField, 2> fields{
      {{"tag", QueryKind::Text, true}, {"space_id", QueryKind::Text, false}}};
  return read_with(query, fields, [](auto& v) { return TagQuery{*text(v[0]), text(v[1])}; });
}

template <>
Result<TreeQuery, std::string> read_query<TreeQuery>(std::string_view query) {
  static constexpr std::array<QueryField, 2> fields{
      {{"space_id", QueryKind::Text, false}, {"root_id", QueryKind::Text, false}}};
  return read_with(query, fields, [](auto& v) { return TreeQuery{text(v[0]), text(v[1])}; });
}

template <>
Result<ChromeIdQuery, std::string> read_query<ChromeIdQuery>(std::string_view query) {
  static constexpr std::array<QueryField, 1> fields{{{"chrome_id", QueryKind::Text, true}}};
  return read_with(query, fields, [](auto& v) { return ChromeIdQuery{*text(v[0])}; });
}

template <>
Result<SearchQuery, std::string> read_query<SearchQuery>(std::string_view query) {
  // The names here are camelCase, unlike the other tables; "space_id" would be ignored as unknown
  // and leave the space unset.
  static constexpr std::array<QueryField, 5> fields{{{"query", QueryKind::Text, true},
                                                     {"includeFolders", QueryKind::Flag, false},
                                                     {"limit", QueryKind::Int32, false},
                                                     {"offset", QueryKind::Int32, false},
                                                     {"spaceId", QueryKind::Text, false}}};
  return read_with(query, fields, [](auto& v) {
    // Limit and offset are passed on as read, with no range check beyond 32 bits: "limit=-5"
    // arrives as -5.
    return SearchQuery{*text(v[0]), flag(v[1]), int32(v[2]), int32(v[3]), text(v[4])};
  });
}

}  // namespace tessaravine::app::api

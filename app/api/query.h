#pragma once

// Query strings of the local API: the form-urlencoded parser of the WHATWG URL
// standard, and the reading of a query string into a query record with the
// query reader's own failure texts. Pure functions of their arguments, safe
// from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shared/util/result.h"

namespace tessaravine::app::api {

// "%XX" becomes the byte XX; a '%' not followed by two hex digits stays.
std::string percent_decode(std::string_view text);

// application/x-www-form-urlencoded parsing: pairs split at '&', empty
// pieces skipped, name and value split at the first '=', '+' read as a
// blank, percent escapes decoded, the bytes read as UTF-8 with replacement.
std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view query);

enum class QueryKind { Text, Flag, Int32 };

struct QueryField {
  std::string_view key;
  QueryKind kind;
  bool required;
};

using QueryValue = std::variant<std::string, bool, std::int32_t>;

// Reads the pairs of `query` into one optional value per field, or fails
// with the reader's message ("duplicate field `x`", "missing field `x`",
// the flag and integer texts).
Result<std::vector<std::optional<QueryValue>>, std::string> read_query_fields(std::string_view query,
                                                                              std::span<const QueryField> fields);

// Parses a signed 32-bit integer the way the query reader does.
Result<std::int32_t, std::string> parse_query_int32(std::string_view text);

// The query records of the API's GET routes.
struct SpaceQuery {
  std::optional<std::string> space_id;
};
struct ListQuery {
  std::optional<std::string> space_id;
  std::optional<bool> include_folders;
};
struct UrlQuery {
  std::string url;
  std::optional<std::string> space_id;
};
struct TagQuery {
  std::string tag;
  std::optional<std::string> space_id;
};
struct TreeQuery {
  std::optional<std::string> space_id;
  std::optional<std::string> root_id;
};
struct ChromeIdQuery {
  std::string chrome_id;
};
struct SearchQuery {
  std::string query;
  std::optional<bool> include_folders;
  std::optional<std::int32_t> limit;
  std::optional<std::int32_t> offset;
  std::optional<std::string> space_id;
};

// Reads one of the records above from a query string.
template <class T>
Result<T, std::string> read_query(std::string_view query);

}  // namespace tessaravine::app::api

/*
 * Builds pieces of error text: what a record or a set of names was expected to look like, and the
 * full message for a command argument that could not be read.
 */
#include "shared/json/record.h"

namespace tessaravine::json {

std::string detail::array_expectation(std::string_view name, std::size_t fields) {
  return fmt::format("struct {} with {} {}", name, fields, fields == 1 ? "element" : "elements");
}

// One and two names have their own wording; with a, b and c the loop gives "one of `a`, `b`, `c`".
std::string detail::variant_expectation(const std::vector<std::string_view>& names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view error) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, error);
}

}  // namespace tessaravine::json

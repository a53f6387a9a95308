/*
 * Builds a failure's display text in two layers: message with its position if known, then the path
 * in front.
 */
#include "shared/json/error.h"

#include <fmt/format.h>

namespace tessaravine::json {

std::string ReadError::text() const {
  if (!has_position()) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string ReadError::detail() const {
  if (path.empty()) return text();
  return fmt::format("{}: {}", path, text());
}

}  // namespace tessaravine::json

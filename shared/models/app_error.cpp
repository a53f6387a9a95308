/*
 * Renders an error as text in two forms: a short bracketed line and a field-by-field one with
 * quoted strings.
 */
#include "shared/models/app_error.h"

#include "shared/util/text.h"

namespace tessaravine {

std::string AppError::display() const { return "[" + code + "] " + message; }

std::string AppError::debug() const {
  std::string out = "AppError { code: ";
  append_debug_quoted(out, code);
  out += ", message: ";
  append_debug_quoted(out, message);
  out += " }";
  return out;
}

}  // namespace tessaravine

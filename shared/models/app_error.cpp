#include "shared/models/app_error.h"

namespace tessaravine {
namespace {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string AppError::display() const { return "[" + code + "] " + message; }

std::string AppError::debug() const {
  std::string out = "AppError { code: ";
  append_quoted(out, code);
  out += ", message: ";
  append_quoted(out, message);
  out += " }";
  return out;
}

}  // namespace tessaravine

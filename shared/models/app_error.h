#pragma once

// AppError, the one error record of store operations, commands and routes,
// with its constructors and the mapping of database failures. A plain value;
// the functions are stateless and safe from any thread.

#include <string>
#include <string_view>

namespace tessaravine {

namespace db {
class Error;
}

// The one error record every store operation, command and route returns.
struct AppError {
  std::string code;
  std::string message;

  static AppError validation(std::string_view message) { return {"VALIDATION_ERROR", std::string(message)}; }
  static AppError database(std::string_view message) { return {"DATABASE_ERROR", std::string(message)}; }
  static AppError not_found(std::string_view message) { return {"NOT_FOUND", std::string(message)}; }
  // Every database failure passed on becomes DATABASE_ERROR with the layer's text.
  // (Defined by the database layer, so records don't depend on it.)
  static AppError from_db_error(const db::Error& error);

  // "[CODE] message"
  std::string display() const;
  // AppError { code: "CODE", message: "message" } — for trace lines.
  std::string debug() const;

  bool operator==(const AppError&) const = default;
};

}  // namespace tessaravine

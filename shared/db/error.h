#pragma once

// db::Error, the failure the database layer throws: the engine's own, with
// its result code, or one the wrapper detects. An immutable value; safe to
// copy between threads.

#include <stdexcept>
#include <string>

namespace tessaravine::db {

// A failure of the database layer: either the engine's own (its result code
// and message) or one our wrapper detects (no row, bad column, bad type).
class Error : public std::runtime_error {
 public:
  enum class Kind { Engine, NoRows, InvalidColumn, InvalidType, OutOfRange, InvalidParameter };

  Error(Kind kind, int engine_code, const std::string& message)
      : std::runtime_error(message), kind_(kind), engine_code_(engine_code) {}

  static Error engine(int code, const std::string& message) { return {Kind::Engine, code, message}; }
  static Error no_rows() { return {Kind::NoRows, 0, "Query returned no rows"}; }

  Kind kind() const noexcept { return kind_; }
  // The engine's extended result code (0 for wrapper-detected failures).
  int engine_code() const noexcept { return engine_code_; }
  bool is_no_rows() const noexcept { return kind_ == Kind::NoRows; }

 private:
  Kind kind_;
  int engine_code_;
};

}  // namespace tessaravine::db

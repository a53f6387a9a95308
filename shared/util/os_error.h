#pragma once

// The texts of the operating system's errors, in the two forms the programs
// show: the system's own sentence ("No space left on device"), and that
// sentence with its number ("Permission denied (os error 13)"), which the
// bookmark-file commands put in their messages. Stateless; safe from any
// thread.

#include <string>

namespace tessaravine {

// An error number the system reported (errno).
struct OsError {
  int code = 0;

  // The error of the call that just failed.
  static OsError last();

  // "No space left on device".
  std::string text() const;
  // "No space left on device (os error 28)".
  std::string numbered_text() const;

  bool operator==(const OsError&) const = default;
};

// OsError{code}.text().
std::string os_error_text(int code);

}  // namespace tessaravine

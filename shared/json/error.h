#pragma once

// ReadError, why a JSON read failed: the reader's text, the place and the
// position. A plain value with no shared state.

#include <cstddef>
#include <string>

namespace tessaravine::json {

// Why a record could not be read.
//
// `message` is the reader's own text ("missing field `name`", "invalid type:
// null, expected a string", "trailing comma", ...). Reads from JSON text also
// carry the position the reader stood at; reads from a value tree have none
// (line 0). `path` names the value inside the input where the failure lies
// ("ids[2]", "bookmarks[0].title"); it is empty when the failure concerns the
// record as a whole (a missing or repeated key, a wrong number of array
// elements, a value of the wrong kind at the top).
struct ReadError {
  enum class Kind {
    syntax,  // malformed text, early end, nesting too deep, surplus array elements
    data,    // well-formed JSON that does not fit the record
  };

  Kind kind = Kind::data;
  std::string message;
  std::string path;
  std::size_t line = 0;
  std::size_t column = 0;

  bool has_position() const { return line != 0; }

  // The message with " at line L column C" behind it when there is a position:
  // the one text every caller that does not track paths shows.
  std::string text() const;
  // text() with "path: " in front when there is a path.
  std::string detail() const;
};

}  // namespace tessaravine::json

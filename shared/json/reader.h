#pragma once

// The JSON tokenizers the record codecs run on: TextReader over JSON text and
// ValueReader over a value tree. A reader belongs to one read on one thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared/json/error.h"

namespace tessaravine::json {

// Objects and arrays that a read may open, one inside the other, is one less
// than this: the 128th level fails with "recursion limit exceeded".
inline constexpr int kDepthLimit = 128;

// A number as it stands in the text.
struct Number {
  bool is_integer = false;  // no fraction and no exponent
  bool negative = false;
  bool overflow = false;  // an integer whose magnitude exceeds 64 bits
  std::uint64_t magnitude = 0;
  double value = 0;  // for numbers with a fraction or exponent
  std::string_view literal;
};

// The tokenizer of JSON text (RFC 8259) on which every record reader runs.
// It reads in place, keeps the nesting counter and the first failure, and
// works out line and column only when a read fails. Record readers
// (record.h) drive it; most code never uses it directly.
class TextReader {
 public:
  explicit TextReader(std::string_view text) noexcept
      : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

  // --- position -----------------------------------------------------------
  void skip_ws() noexcept {
    while (cur_ < end_ && (*cur_ == ' ' || *cur_ == '\n' || *cur_ == '\t' || *cur_ == '\r')) ++cur_;
  }
  bool at_end() const noexcept { return cur_ == end_; }
  // The current byte, or -1 at the end.
  int peek() const noexcept { return cur_ < end_ ? static_cast<unsigned char>(*cur_) : -1; }
  void bump() noexcept { ++cur_; }
  std::size_t offset() const noexcept { return static_cast<std::size_t>(cur_ - begin_); }
  std::size_t end_offset() const noexcept { return static_cast<std::size_t>(end_ - begin_); }
  // Restricts reading to [from, to) of the same text (used to re-read a held value).
  void reset(std::size_t from, std::size_t to) noexcept {
    cur_ = begin_ + from;
    end_ = begin_ + to;
  }

  // --- nesting ------------------------------------------------------------
  // Consumes the current '{' or '[' and counts one level; fails at the limit.
  bool enter() noexcept;
  void leave() noexcept { ++depth_left_; }

  // --- tokens (the current byte starts the token) --------------------------
  // A string; the view stays valid until the next string is read.
  bool read_string(std::string_view& out);
  bool read_string(std::string& out) {
    std::string_view view;
    if (!read_string(view)) return false;
    out.assign(view);
    return true;
  }
  bool read_number(Number& out);
  // Consumes `word` ("true", "false", "null") or fails with "expected ident".
  bool read_ident(std::string_view word);
  // Reads over one whole value of any kind, checking that it is well-formed.
  // Iterative, so its depth costs no stack; `counted` makes it take part in
  // the nesting limit (values that are held), otherwise it does not.
  bool skip_value(bool counted);
  // After a record: only white space may follow.
  bool expect_end();

  // --- inside objects and arrays -------------------------------------------
  // Where a key is due: fails unless a string starts here.
  bool expect_key() {
    if (peek() == '"') return true;
    if (at_end()) return fail_syntax("EOF while parsing an object", offset());
    return fail_syntax_here("key must be a string");
  }
  // After a key: white space and the colon.
  bool read_colon();
  // After an element of the array or object that `closer` ends: consumes
  // the comma and the white space after it, or the closer.
  enum class Next { item, closed, failed };
  Next next_item(char closer);

  // --- whole objects and arrays, the opening byte next ---------------------
  // For each key, `member(key)` reads on from just after the key (the colon,
  // then the value) or fails; the key's view lasts until the next string is
  // read. Ends after the '}'.
  template <class Member>
  bool read_object(Member&& member) {
    if (!enter()) return false;
    skip_ws();
    if (peek() == '}') {
      bump();
    } else {
      for (;;) {
        if (!expect_key()) return false;
        std::string_view key;
        if (!read_string(key)) return false;
        if (!member(key)) return false;
        const Next next = next_item('}');
        if (next == Next::failed) return false;
        if (next == Next::closed) break;
      }
    }
    leave();
    return true;
  }
  // `item()` reads one element or fails; the failure's path gets the
  // element's index. Ends after the ']'.
  template <class Item>
  bool read_array(Item&& item) {
    if (!enter()) return false;
    skip_ws();
    if (peek() == ']') {
      bump();
    } else {
      for (std::size_t i = 0;; ++i) {
        if (!item()) {
          prepend_index(i);
          return false;
        }
        const Next next = next_item(']');
        if (next == Next::failed) return false;
        if (next == Next::closed) break;
      }
    }
    leave();
    return true;
  }

  // --- failures (always return false) -------------------------------------
  // `at` is the number of bytes the reader has consumed, the offending byte
  // included; the position in the message is taken from it.
  bool fail_syntax(std::string_view message, std::size_t at);
  bool fail_syntax_here(std::string_view message) { return fail_syntax(message, offset() + (at_end() ? 0 : 1)); }
  bool fail_data(std::string message, std::size_t at);
  // The value that starts here is not of the expected kind: read it to
  // describe it and fail with "invalid type: <found>, expected <expecting>".
  // A malformed value fails with its syntax error instead.
  bool fail_invalid_type(std::string_view expecting);
  // The usual failures after a comma or at the end of an object or array.
  bool fail_object_separator();
  bool fail_array_separator();

  ReadError& error() noexcept { return error_; }
  void set_position(std::size_t at);
  void prepend_key(std::string_view key);
  void prepend_index(std::size_t index);

 private:
  bool read_escape(std::string& scratch, const char*& p);
  std::size_t offset_of(const char* p) const noexcept { return static_cast<std::size_t>(p - begin_); }

  const char* begin_;
  const char* cur_;
  const char* end_;
  int depth_left_ = kDepthLimit;
  std::string scratch_;
  std::string skip_stack_;
  ReadError error_;
};

// State of a read from a value tree: the first failure and the nesting
// counter (trees built elsewhere may nest without bound; the readers stop at
// the same limit as for text).
struct ValueReader {
  ReadError error;
  int depth_left = kDepthLimit;

  bool fail(std::string message) {
    error.kind = ReadError::Kind::data;
    error.message = std::move(message);
    return false;
  }
  bool fail_invalid_type(const nlohmann::json& found, std::string_view expecting);
  bool enter() {
    if (--depth_left == 0) {
      error.kind = ReadError::Kind::syntax;
      error.message = "recursion limit exceeded";
      return false;
    }
    return true;
  }
  void leave() { ++depth_left; }
  void prepend_key(std::string_view key);
  void prepend_index(std::size_t index);
};

// "integer `-5`", or the digits as written for integers beyond 64 bits.
std::string describe_integer_literal(const Number& number);

void prepend_path_key(std::string& path, std::string_view key);
void prepend_path_index(std::string& path, std::size_t index);

// Parses JSON text into a value tree with this reader's rules and texts
// (RFC 8259 only, UTF-8 checked, nesting limit, last of repeated keys kept,
// only white space after the value unless `allow_trailing`).
bool parse_value(std::string_view text, nlohmann::json& out, ReadError& error, bool allow_trailing = false);
// The same from inside a running text read (the current byte starts the value).
bool parse_value(TextReader& reader, nlohmann::json& out);

}  // namespace tessaravine::json

/*
 * Checks JSON grammar over a single cursor, records a failure with its kind, text and position,
 * and builds value trees on top of that. The grammar functions move the cursor over what they
 * accept, while read_object and read_array drive nested values through callbacks. A failing call
 * fills the reader's one error and returns false; callers pass that false outward and prepend keys
 * and indexes to the path on the way. They must stop at the first false, since a later failure
 * would overwrite the error.
 */
#include "shared/json/reader.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "shared/json/format.h"
#include "shared/util/text.h"

namespace tessaravine::json {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the leading digit of a number literal that the float
// parser could not represent: above 0 it overflowed, otherwise it underflowed.
long long leading_exponent(std::string_view lit) {
  std::size_t i = 0;
  if (i < lit.size() && lit[i] == '-') ++i;
  long long int_digits = 0;
  long long leading_zeros_after_point = 0;
  bool nonzero_seen = false;
  for (; i < lit.size() && is_digit(lit[i]); ++i) {
    if (lit[i] != '0') nonzero_seen = true;
    if (nonzero_seen) ++int_digits;
  }
  if (i < lit.size() && lit[i] == '.') {
    for (++i; i < lit.size() && is_digit(lit[i]); ++i) {
      if (nonzero_seen) continue;
      if (lit[i] != '0') {
        nonzero_seen = true;
      } else {
        ++leading_zeros_after_point;
      }
    }
  }
  long long exp = 0;
  if (i < lit.size() && (lit[i] == 'e' || lit[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < lit.size() && (lit[i] == '+' || lit[i] == '-')) neg = lit[i++] == '-';
    for (; i < lit.size(); ++i) {
      // Digits are dropped once `exp` reaches 1000000000, so a very long exponent cannot overflow
      // it.
      if (exp < 1000000000) exp = exp * 10 + (lit[i] - '0');
    }
    if (neg) exp = -exp;
  }
  // With a nonzero integer part its digit count is added, otherwise the zeros after the point are
  // taken off: `1e400` gives 401, `0.001e-400` gives -402.
  return int_digits > 0 ? exp + int_digits : exp - leading_zeros_after_point;
}

}  // namespace

// On overflow `magnitude` holds just the leading digits that fitted, so the literal is quoted
// instead. `-0` comes out as `0`, because the minus sign is written for nonzero magnitudes only.
std::string describe_integer_literal(const Number& n) {
  if (n.overflow) return fmt::format("integer `{}`", n.literal);
  if (n.negative && n.magnitude != 0) return fmt::format("integer `-{}`", n.magnitude);
  return describe_unsigned(n.magnitude);
}

// Paths grow from the inside out as a failure travels back through its callers: `title`, then
// index 0, then `bookmarks` gives `title`, `[0].title`, `bookmarks[0].title`. A dot goes between
// two names but not before a bracket.
void prepend_path_key(std::string& path, std::string_view key) {
  if (path.empty()) {
    path.assign(key);
  } else if (path[0] == '[') {
    path.insert(0, key);
  } else {
    path.insert(0, ".");
    path.insert(0, key);
  }
}

void prepend_path_index(std::string& path, std::size_t index) {
  std::string seg = fmt::format("[{}]", index);
  if (!path.empty() && path[0] != '[') seg.push_back('.');
  path.insert(0, seg);
}

// ---------------------------------------------------------------------------

bool TextReader::enter() noexcept {
  // The counter starts at 128 and reaches 0 on the 128th open level. The failed level is given
  // back at once, so a caller pairs leave() with successful calls only.
  if (--depth_left_ == 0) {
    ++depth_left_;
    return fail_syntax("recursion limit exceeded", offset() + 1);
  }
  ++cur_;
  return true;
}

// The column is the number of consumed bytes, not characters, since the last newline. If the
// offending byte is itself a newline, as in a string with a raw line break, the result is the next
// line at column 0.
void TextReader::set_position(std::size_t at) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (begin_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  error_.line = line;
  error_.column = at - line_start;
}

bool TextReader::fail_syntax(std::string_view message, std::size_t at) {
  error_.kind = ReadError::Kind::syntax;
  error_.message.assign(message);
  error_.path.clear();
  set_position(at);
  return false;
}

bool TextReader::fail_data(std::string message, std::size_t at) {
  error_.kind = ReadError::Kind::data;
  error_.message = std::move(message);
  error_.path.clear();
  set_position(at);
  return false;
}

void TextReader::prepend_key(std::string_view key) { prepend_path_key(error_.path, key); }
void TextReader::prepend_index(std::size_t index) { prepend_path_index(error_.path, index); }

// Decodes one escape into `scratch` and leaves `p` just past it. cur_ does not move here, so error
// positions are computed from `p`.
bool TextReader::read_escape(std::string& scratch, const char*& p) {
  // p stands on the backslash.
  ++p;
  if (p == end_) return fail_syntax("EOF while parsing a string", offset_of(p));
  switch (*p) {
    case '"':
      scratch.push_back('"');
      break;
    case '\\':
      scratch.push_back('\\');
      break;
    case '/':
      scratch.push_back('/');
      break;
    case 'b':
      scratch.push_back('\b');
      break;
    case 'f':
      scratch.push_back('\f');
      break;
    case 'n':
      scratch.push_back('\n');
      break;
    case 'r':
      scratch.push_back('\r');
      break;
    case 't':
      scratch.push_back('\t');
      break;
    case 'u': {
      // Steps before it reads, so it must be entered with `p` on the `u` and ends with `p` on the
      // fourth digit; the shared ++p after the switch then moves past the escape.
      auto hex4 = [&](std::uint32_t& cp) -> bool {
        cp = 0;
        for (int i = 0; i < 4; ++i) {
          ++p;
          if (p == end_) return fail_syntax("EOF while parsing a string", offset_of(p));
          int v = hex_digit_value(*p);
          if (v < 0) return fail_syntax("unexpected end of hex escape", offset_of(p) + 1);
          cp = cp * 16 + static_cast<std::uint32_t>(v);
        }
        return true;
      };
      std::uint32_t cp;
      if (!hex4(cp)) return false;
      if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_syntax("invalid unicode code point", offset_of(p) + 1);
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        const std::size_t eof = static_cast<std::size_t>(end_ - begin_);
        if (p + 1 == end_) return fail_syntax("EOF while parsing a string", eof);
        if (p[1] != '\\') return fail_syntax("lone leading surrogate in hex escape", offset_of(p) + 2);
        if (p + 2 == end_) return fail_syntax("EOF while parsing a string", eof);
        if (p[2] != 'u') return fail_syntax("lone leading surrogate in hex escape", offset_of(p) + 3);
        p += 2;
        std::uint32_t low;
        if (!hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) {
          return fail_syntax("lone leading surrogate in hex escape", offset_of(p) + 1);
        }
        // Each half carries 10 bits: for D83D and DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      }
      append_utf8(scratch, cp);
      break;
    }
    default:
      return fail_syntax("invalid escape", offset_of(p) + 1);
  }
  ++p;
  return true;
}

// Without escapes the result is a view straight into the input; the first backslash switches to
// scratch_, which the next string with an escape overwrites. cur_ advances on success only, so
// after a failure it still stands on the opening quotation mark.
bool TextReader::read_string(std::string_view& out) {
  // cur_ stands on the opening quotation mark.
  const char* p = cur_ + 1;
  const char* run = p;
  bool escaped = false;
  for (;;) {
    while (p < end_) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p;
    }
    if (p == end_) return fail_syntax("EOF while parsing a string", offset_of(p));
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') break;
    if (c < 0x20) {
      return fail_syntax("control character (\\u0000-\\u001F) found while parsing a string", offset_of(p) + 1);
    }
    if (c >= 0x80) {
      std::size_t len =
          utf8_sequence_length(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end_));
      if (len == 0) return fail_syntax("invalid unicode code point", offset_of(p) + 1);
      p += len;
      continue;
    }
    // A backslash: from here on the text is assembled in the scratch buffer.
    if (!escaped) {
      scratch_.clear();
      escaped = true;
    }
    scratch_.append(run, p);
    if (!read_escape(scratch_, p)) return false;
    run = p;
  }
  if (escaped) {
    scratch_.append(run, p);
    out = scratch_;
  } else {
    out = std::string_view(run, static_cast<std::size_t>(p - run));
  }
  cur_ = p + 1;
  return true;
}

// cur_ moves byte by byte, so a mismatch is reported at the offending byte. What follows the word
// is not examined: in `truex` the `x` is left for the caller's separator or end check.
bool TextReader::read_ident(std::string_view word) {
  for (char expected : word) {
    if (cur_ == end_) return fail_syntax("EOF while parsing a value", offset());
    if (*cur_ != expected) return fail_syntax("expected ident", offset() + 1);
    ++cur_;
  }
  return true;
}

// The caller must have seen `-` or a digit, since the first byte is read without an end check.
// Shape errors leave cur_ at the start of the number; range errors come after it has moved past
// the last digit.
bool TextReader::read_number(Number& out) {
  const char* start = cur_;
  const char* p = cur_;
  out = Number{};
  if (*p == '-') {
    out.negative = true;
    ++p;
  }
  if (p == end_) return fail_syntax("EOF while parsing a value", offset_of(p));
  if (!is_digit(static_cast<unsigned char>(*p))) return fail_syntax("invalid number", offset_of(p) + 1);
  std::uint64_t mag = 0;
  bool overflow = false;
  if (*p == '0') {
    ++p;
    if (p < end_ && is_digit(static_cast<unsigned char>(*p))) return fail_syntax("invalid number", offset_of(p) + 1);
  } else {
    while (p < end_ && is_digit(static_cast<unsigned char>(*p))) {
      auto d = static_cast<std::uint64_t>(*p - '0');
      // Tests whether mag * 10 + d still fits before computing it. At 1844674407370955161 a next
      // digit 5 gives exactly UINT64_MAX, while a 6 sets `overflow`; later digits are still
      // consumed but `mag` stays frozen.
      if (mag > (UINT64_MAX - d) / 10) overflow = true;
      if (!overflow) mag = mag * 10 + d;
      ++p;
    }
  }
  bool is_integer = true;
  if (p < end_ && *p == '.') {
    is_integer = false;
    ++p;
    if (p == end_) return fail_syntax("EOF while parsing a value", offset_of(p));
    if (!is_digit(static_cast<unsigned char>(*p))) return fail_syntax("invalid number", offset_of(p) + 1);
    while (p < end_ && is_digit(static_cast<unsigned char>(*p))) ++p;
  }
  if (p < end_ && (*p == 'e' || *p == 'E')) {
    is_integer = false;
    ++p;
    if (p < end_ && (*p == '+' || *p == '-')) ++p;
    if (p == end_) return fail_syntax("EOF while parsing a value", offset_of(p));
    if (!is_digit(static_cast<unsigned char>(*p))) return fail_syntax("invalid number", offset_of(p) + 1);
    while (p < end_ && is_digit(static_cast<unsigned char>(*p))) ++p;
  }
  out.literal = std::string_view(start, static_cast<std::size_t>(p - start));
  out.is_integer = is_integer;
  out.magnitude = mag;
  out.overflow = overflow;
  cur_ = p;
  if (!is_integer) {
    auto res = std::from_chars(start, p, out.value);
    // from_chars reports too large and too small alike and leaves the value unmodified, so the
    // literal decides: `1e400` fails, `-1e-400` becomes -0.0.
    if (res.ec == std::errc::result_out_of_range) {
      if (leading_exponent(out.literal) > 0) return fail_syntax("number out of range", offset());
      out.value = out.negative ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || !std::isfinite(out.value)) {
      return fail_syntax("number out of range", offset());
    }
  }
  return true;
}

bool TextReader::fail_object_separator() {
  if (at_end()) return fail_syntax("EOF while parsing an object", offset());
  return fail_syntax("expected `,` or `}`", offset() + 1);
}

bool TextReader::fail_array_separator() {
  if (at_end()) return fail_syntax("EOF while parsing a list", offset());
  return fail_syntax("expected `,` or `]`", offset() + 1);
}

bool TextReader::read_colon() {
  skip_ws();
  if (peek() == ':') {
    bump();
    return true;
  }
  if (at_end()) return fail_syntax("EOF while parsing an object", offset());
  return fail_syntax_here("expected `:`");
}

TextReader::Next TextReader::next_item(char closer) {
  skip_ws();
  const int c = peek();
  if (c == ',') {
    bump();
    skip_ws();
    // At the end of the text peek() is -1, which counts as an item here; the caller's key or value
    // read then reports the early end.
    if (peek() != closer) return Next::item;
    fail_syntax_here("trailing comma");
    return Next::failed;
  }
  if (c == closer) {
    bump();
    return Next::closed;
  }
  if (closer == '}') {
    fail_object_separator();
  } else {
    fail_array_separator();
  }
  return Next::failed;
}

// Scalars are read whole, so a malformed one yields its own syntax error and the position falls on
// its last byte. Objects and arrays are reported at the opening byte, without looking inside.
bool TextReader::fail_invalid_type(std::string_view expecting) {
  std::string found;
  switch (peek()) {
    case -1:
      return fail_syntax("EOF while parsing a value", offset());
    case '"': {
      std::string_view s;
      if (!read_string(s)) return false;
      found = describe_string(s);
      break;
    }
    case 't':
      if (!read_ident("true")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      if (!read_ident("false")) return false;
      found = "boolean `false`";
      break;
    case 'n':
      if (!read_ident("null")) return false;
      found = "null";
      break;
    case '[':
      return fail_data(fmt::format("invalid type: sequence, expected {}", expecting), offset() + 1);
    case '{':
      return fail_data(fmt::format("invalid type: map, expected {}", expecting), offset() + 1);
    default: {
      int c = peek();
      if (c != '-' && !is_digit(c)) return fail_syntax("expected value", offset() + 1);
      Number n;
      if (!read_number(n)) return false;
      found = n.is_integer ? describe_integer_literal(n) : describe_float(n.value);
    }
  }
  return fail_data(fmt::format("invalid type: {}, expected {}", found, expecting), offset());
}

bool TextReader::expect_end() {
  skip_ws();
  if (at_end()) return true;
  return fail_syntax("trailing characters", offset() + 1);
}

// Alternates between two states: a value is due (outer loop) and a value has just ended (inner
// loop), with the open containers kept on a stack instead of in recursion. Numbers go through
// read_number, so a skipped `1e400` fails as well.
bool TextReader::skip_value(bool counted) {
  // One byte per open container: '}' or ']'.
  std::string& stack = skip_stack_;
  const std::size_t base = stack.size();
  auto open = [&](char closer) -> bool {
    if (counted) {
      if (!enter()) return false;
    } else {
      ++cur_;
    }
    stack.push_back(closer);
    return true;
  };
  auto close = [&]() {
    ++cur_;
    stack.pop_back();
    if (counted) leave();
  };
  auto read_key = [&]() -> bool {
    // After '{' or ',' inside an object: a key and a colon.
    std::string_view key;
    return expect_key() && read_string(key) && read_colon();
  };
  auto unwind = [&](bool ok) {
    // Gives back the levels this call still holds open. A level refused by enter() was restored
    // there and never pushed, so it is not counted twice.
    if (!ok && counted) depth_left_ += static_cast<int>(stack.size() - base);
    stack.resize(base);
    return ok;
  };

  for (;;) {
    // A value starts here.
    skip_ws();
    switch (peek()) {
      case -1:
        return unwind(fail_syntax("EOF while parsing a value", offset()));
      case '{':
        if (!open('}')) return unwind(false);
        skip_ws();
        if (peek() == '}') {
          close();
          break;
        }
        if (!read_key()) return unwind(false);
        continue;
      case '[':
        if (!open(']')) return unwind(false);
        skip_ws();
        if (peek() == ']') {
          close();
          break;
        }
        continue;
      case '"': {
        std::string_view s;
        if (!read_string(s)) return unwind(false);
        break;
      }
      case 't':
        if (!read_ident("true")) return unwind(false);
        break;
      case 'f':
        if (!read_ident("false")) return unwind(false);
        break;
      case 'n':
        if (!read_ident("null")) return unwind(false);
        break;
      default: {
        int c = peek();
        if (c != '-' && !is_digit(c)) return unwind(fail_syntax("expected value", offset() + 1));
        Number n;
        if (!read_number(n)) return unwind(false);
      }
    }
    // A value ended: close containers until another value is due.
    for (;;) {
      if (stack.size() == base) return true;
      const char closer = stack.back();
      const Next next = next_item(closer);
      if (next == Next::failed) return unwind(false);
      if (next == Next::closed) {
        // next_item has already consumed the closer, so close() would skip a byte too many. The
        // closed container is itself a finished value, hence another round: in `[[1]]` the inner
        // loop closes both levels after the 1.
        stack.pop_back();
        if (counted) leave();
        continue;
      }
      if (closer == '}' && !read_key()) return unwind(false);
      break;
    }
  }
}

// ---------------------------------------------------------------------------

bool ValueReader::fail_invalid_type(const nlohmann::json& found, std::string_view expecting) {
  return fail(fmt::format("invalid type: {}, expected {}", describe_value(found), expecting));
}

void ValueReader::prepend_key(std::string_view key) { prepend_path_key(error.path, key); }
void ValueReader::prepend_index(std::size_t index) { prepend_path_index(error.path, index); }

// ---------------------------------------------------------------------------

bool parse_value(TextReader& r, nlohmann::json& out) {
  r.skip_ws();
  switch (r.peek()) {
    case -1:
      return r.fail_syntax("EOF while parsing a value", r.offset());
    case '{':
      out = nlohmann::json::object();
      return r.read_object([&](std::string_view key_view) {
        // Copied because the view may point into scratch_, which a string inside the value can
        // overwrite before the key is used.
        std::string key(key_view);
        if (!r.read_colon()) return false;
        nlohmann::json item;
        if (!parse_value(r, item)) {
          // read_array adds the index itself, so `{"a":[1,tru]}` ends with the path `a[1]`. A
          // missing colon gets no key in the path, as the value has not begun.
          r.prepend_key(key);
          return false;
        }
        out[key] = std::move(item);  // a repeated key keeps the last value
        return true;
      });
    case '[':
      out = nlohmann::json::array();
      return r.read_array([&] {
        nlohmann::json item;
        if (!parse_value(r, item)) return false;
        out.push_back(std::move(item));
        return true;
      });
    case '"': {
      std::string s;
      if (!r.read_string(s)) return false;
      out = std::move(s);
      return true;
    }
    case 't':
      if (!r.read_ident("true")) return false;
      out = true;
      return true;
    case 'f':
      if (!r.read_ident("false")) return false;
      out = false;
      return true;
    case 'n':
      if (!r.read_ident("null")) return false;
      out = nullptr;
      return true;
    default: {
      int c = r.peek();
      if (c != '-' && !is_digit(c)) return r.fail_syntax("expected value", r.offset() + 1);
      Number n;
      if (!r.read_number(n)) return false;
      // Nonnegative integers up to UINT64_MAX and negative ones down to -2^63 stay exact;
      // `-9223372036854775809` does not set `overflow` but is beyond int64, so it takes this
      // branch too.
      if (!n.is_integer || n.overflow || (n.negative && n.magnitude > (std::uint64_t{1} << 63))) {
        // Integers beyond 64 bits are kept as the nearest double.
        double d = n.value;
        if (n.is_integer) {
          // read_number leaves `value` at 0 for integers, so the digits are converted here. An
          // integer beyond the range of double, such as one of 400 digits, fails.
          auto res = std::from_chars(n.literal.data(), n.literal.data() + n.literal.size(), d);
          if (res.ec != std::errc()) return r.fail_syntax("number out of range", r.offset());
        }
        out = d;
      } else if (n.negative) {
        // 2^63 has no positive int64 counterpart to negate, so this magnitude is mapped directly.
        // `-0` becomes the integer 0.
        out = n.magnitude == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(n.magnitude);
      } else {
        out = n.magnitude;
      }
      return true;
    }
  }
}

// `error` is written on failure only, while `out` can then hold a partly built tree, or a complete
// one when trailing characters caused the failure. With `allow_trailing` whatever follows the
// value is left unexamined.
bool parse_value(std::string_view text, nlohmann::json& out, ReadError& error, bool allow_trailing) {
  TextReader r(text);
  if (parse_value(r, out) && (allow_trailing || r.expect_end())) return true;
  error = std::move(r.error());
  return false;
}

}  // namespace tessaravine::json

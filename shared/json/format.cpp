#include "shared/json/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>

#include "shared/util/text.h"

namespace tessaravine::json {
namespace {

// Lays out the shortest digits of a number. `sci` is the shortest scientific
// form ("d.ddde+XX"); `max_int` is the largest decimal exponent + 1 still
// written without an exponent, `min_frac` the smallest that is written as
// 0.000ddd (both exclusive bounds as below).
void layout(std::string& out, std::string_view sci, int max_int, int min_frac) {
  std::size_t pos = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  std::string digits;
  int exp10 = 0;
  for (; pos < sci.size(); ++pos) {
    char c = sci[pos];
    if (c == 'e') {
      std::string_view e = sci.substr(pos + 1);
      if (!e.empty() && e[0] == '+') e.remove_prefix(1);
      std::from_chars(e.data(), e.data() + e.size(), exp10);
      break;
    }
    if (c != '.') digits.push_back(c);
  }
  const int n = static_cast<int>(digits.size());
  const int k = exp10 - (n - 1);  // exponent of the last digit
  const int kk = n + k;           // position of the decimal point
  if (k >= 0 && kk <= max_int) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_int) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > min_frac && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
}

template <class F>
void append_shortest(std::string& out, F value, int max_int, int min_frac) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  layout(out, std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), max_int, min_frac);
}

constexpr char kHex[] = "0123456789abcdef";

// True when none of the 8 bytes at `p` needs a look of its own: each is
// printable ASCII (0x20 to 0x7f) other than quotation mark and backslash.
// Text of that kind is most of what is written, and is copied in runs.
inline bool plain_ascii8(const unsigned char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  // High bit of a byte set below: some byte is < 0x20, or equal to the
  // given one. Each test is exact as to whether any byte matches.
  const std::uint64_t control = (x - kOnes * 0x20) & ~x;
  const std::uint64_t q = x ^ (kOnes * '"');
  const std::uint64_t quote = (q - kOnes) & ~q;
  const std::uint64_t b = x ^ (kOnes * '\\');
  const std::uint64_t backslash = (b - kOnes) & ~b;
  return ((control | quote | backslash | x) & kHigh) == 0;
}

}  // namespace

void append_double(std::string& out, double value) { append_shortest(out, value, 16, -5); }
void append_float(std::string& out, float value) { append_shortest(out, value, 13, -6); }

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const auto* run = p;  // start of the bytes copied unchanged
  while (p < end) {
    while (end - p >= 8 && plain_ascii8(p)) p += 8;
    if (p == end) break;
    const unsigned char c = *p;
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      std::size_t len = utf8_sequence_length(p, end);
      if (len != 0) {
        p += len;
        continue;
      }
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out += "\xEF\xBF\xBD";  // a byte that is not UTF-8
        }
    }
    ++p;
    run = p;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
  out.push_back('"');
}

std::string describe_string(std::string_view text) {
  std::string out = "string ";
  append_debug_quoted(out, text);
  return out;
}

std::string describe_integer(std::int64_t value) { return fmt::format("integer `{}`", value); }
std::string describe_unsigned(std::uint64_t value) { return fmt::format("integer `{}`", value); }

std::string describe_float(double value) {
  std::string out = "floating point `";
  append_double(out, value);
  out.push_back('`');
  return out;
}

std::string describe_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
      return describe_integer(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return describe_unsigned(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return describe_float(value.get<double>());
    case nlohmann::json::value_t::string:
      return describe_string(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "map";  // binary values and the parser's "discarded" marker
  }
}

}  // namespace tessaravine::json

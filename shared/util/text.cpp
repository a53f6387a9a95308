/*
 * Checks, decodes, encodes and repairs UTF-8, trims and lower-cases Unicode text, and writes the
 * quoted notation for logs. Well-formedness is decided in check_sequence alone; validation,
 * decoding and lossy repair rest on it. decode_utf8 turns its zero length into a step of one byte,
 * which is what keeps the trimming and escaping loops moving over bad input. The debug functions
 * build on one another and end in append_escaped.
 */
#include "shared/util/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <iterator>

#include <fmt/format.h>

namespace tessaravine {
namespace {

// Checks the sequence at `p`. Returns its length when it is well-formed;
// otherwise 0, with `prefix` set to the length of its longest start that
// could still have begun a well-formed sequence (at least 1).
std::size_t check_sequence(const unsigned char* p, const unsigned char* end, std::size_t& prefix) {
  // Reads without a check, so callers must make sure that p < end.
  const unsigned char c = *p;
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII characters.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
  } else {
    // A continuation byte, C0, C1 or F5 and above: no sequence starts this way, so only this byte
    // is skipped.
    prefix = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i < len && p + i < end; ++i) {
    const unsigned char b = p[i];
    // Only the second byte can have narrowed bounds; the later ones just need the continuation
    // pattern 10xxxxxx.
    if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
  }
  if (i == len) return len;
  // For E2 82 41 the loop stops at 41 with i = 2, so E2 82 counts as one broken start and 41 is
  // examined afresh.
  prefix = i;
  return 0;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Characters the quoted notation writes as \u{hex}: the C0 and C1 controls,
// DEL, and the invisible format characters (soft hyphen, zero-width and
// direction marks, line and paragraph separators, word joiners, BOM).
bool is_non_printable(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

}  // namespace

std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  std::size_t prefix = 0;
  return check_sequence(p, end, prefix);
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  return utf8_sequence_length(p + pos, p + text.size());
}

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Shortcut for ASCII; the general check would give the same answer.
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t len = utf8_sequence_length(p, end);
    if (len == 0) return false;
    p += len;
  }
  return true;
}

Utf8Char decode_utf8(std::string_view text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t len = utf8_sequence_length(text, pos);
  switch (len) {
    case 1:
      return {p[0], 1};
    // Drops the marker bits and joins the rest: C3 A9 gives 3 << 6 | 0x29 = U+00E9.
    case 2:
      return {static_cast<char32_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F)), 2};
    case 3:
      return {static_cast<char32_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3};
    case 4:
      return {static_cast<char32_t>((p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F)), 4};
    default:
      return {0xFFFD, 1};
  }
}

// The smallest range that fits picks the length, so no overlong form is written. U+20AC falls
// below 0x10000 and becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: a replacement takes three bytes and may stand for a single one, so the
  // text can outgrow it.
  out.reserve(bytes.size());
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const auto* p = begin;
  const auto* run = p;  // start of the bytes copied unchanged
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t prefix = 0;
    std::size_t len = check_sequence(p, end, prefix);
    if (len != 0) {
      p += len;
      continue;
    }
    // Copies the good bytes gathered so far before the replacement, then starts a new run behind
    // the bad part. For 'a' FF 'b' this writes "a" and U+FFFD, and the append after the loop adds
    // "b".
    out.append(bytes, static_cast<std::size_t>(run - begin), static_cast<std::size_t>(p - run));
    out += kReplacement;
    p += prefix;
    run = p;
  }
  out.append(bytes, static_cast<std::size_t>(run - begin), static_cast<std::size_t>(p - run));
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Utf8Char c = decode_utf8(text, begin);
    // An ill-formed byte decodes as U+FFFD, which is no white space, so trimming stops there.
    if (!is_white_space(c.code_point)) break;
    begin += c.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Back over at most three continuation bytes to where the last character starts.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    Utf8Char c = decode_utf8(text, start);
    // The decoded character must end exactly at `end`. In 'a', blank, 80 the walk back lands on
    // the blank, whose length 1 does not reach the end, so the blank before the stray byte is
    // kept.
    if (start + c.length != end || !is_white_space(c.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string lower_case_full(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the host's language out of the result; under Turkish rules "I" would
  // become a dotless i.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

namespace {

// The escapes of the quoted notation; `quoted` adds the quotation marks and
// escapes them and the backslash.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
  if (quoted) out += '"';
  // No increment here: each pass moves `i` itself, by a whole plain run or by one decoded
  // character.
  for (std::size_t i = 0; i < text.size();) {
    // A run of printable ASCII without quote or backslash goes in at once.
    std::size_t plain = i;
    while (plain < text.size()) {
      const auto byte = static_cast<unsigned char>(text[plain]);
      // Bytes from 0x7F up leave the run because DEL and multi-byte characters need decoding
      // first.
      if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') break;
      ++plain;
    }
    if (plain > i) {
      out.append(text, i, plain - i);
      i = plain;
      continue;
    }
    Utf8Char c = decode_utf8(text, i);
    switch (c.code_point) {
      case '"':
        // Without surrounding quotation marks there is nothing to close early, so the mark stays
        // bare; the same goes for the backslash below.
        out += quoted ? "\\\"" : "\"";
        break;
      case '\\':
        out += quoted ? "\\\\" : "\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (is_non_printable(c.code_point)) {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c.code_point));
        } else {
          // Copies the source bytes, not the decoded code point, so an ill-formed byte read as
          // U+FFFD passes through unchanged.
          out.append(text, i, c.length);
        }
    }
    i += c.length;
  }
  if (quoted) out += '"';
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view text) { append_escaped(out, text, true); }

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  // Two more for the quotation marks; escapes can still make the string grow.
  out.reserve(text.size() + 2);
  append_debug_quoted(out, text);
  return out;
}

// An empty list gives [].
std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    append_debug_quoted(out, items[i]);
  }
  out += ']';
  return out;
}

std::string debug_optional(const std::optional<std::string>& value) {
  // A present but empty string gives Some(""), which stays distinct from None.
  return value ? "Some(" + debug_quoted(*value) + ")" : "None";
}

std::string debug_optional(const std::optional<std::vector<std::string>>& value) {
  return value ? "Some(" + debug_list(*value) + ")" : "None";
}

}  // namespace tessaravine

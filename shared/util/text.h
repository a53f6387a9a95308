#pragma once

// Text helpers shared by the store, the JSON layer, the browser host and the
// application: UTF-8 checks and decoding, Unicode white space, full
// lower-casing, and the quoted notation of trace and log lines.
// Stateless; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaravine {

// --- UTF-8 -------------------------------------------------------------

// Length of the well-formed UTF-8 sequence that starts at `p` (p < end): 1
// for ASCII, 2 to 4 otherwise, 0 when the bytes there are no well-formed
// sequence (stray continuation byte, overlong form, surrogate, beyond
// U+10FFFF, or cut short by `end`).
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end);
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);

struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};
// Decodes the character at `pos` (pos < text.size()). A byte that starts no
// well-formed sequence reads as U+FFFD of length 1, so a caller can always
// step on.
Utf8Char decode_utf8(std::string_view text, std::size_t pos);
// Appends the code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, std::uint32_t code_point);

// The bytes as UTF-8 text, each ill-formed part replaced by U+FFFD: one
// replacement for the longest start of a sequence that could still have been
// well-formed, else one per byte.
std::string utf8_lossy(std::string_view bytes);

// --- Unicode white space and case ----------------------------------------

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Removes White_Space characters from both ends; ill-formed bytes count as
// no white space.
std::string_view trim_white_space(std::string_view text);

// A-Z to a-z; every other byte unchanged (names in HTML, SQL and the like).
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Full Unicode lower-casing with the language-neutral rules ("İ" becomes
// "i̇", two code points). Ill-formed bytes come out as U+FFFD.
std::string lower_case_full(std::string_view text);

// --- Quoted notation for trace and log lines -----------------------------

// "text": the quotation mark, the backslash, tab, carriage return, line
// feed and NUL escaped by letter (\" \\ \t \r \n \0); other control and
// invisible format characters as \u{hex}; everything else, ill-formed bytes
// included, as it is.
std::string debug_quoted(std::string_view text);
void append_debug_quoted(std::string& out, std::string_view text);
// The text with the escapes of debug_quoted for control and invisible format
// characters only (no quotation marks added, none escaped), so a value from
// outside can't start a line of its own or drive a terminal.
std::string escape_control_characters(std::string_view text);
// ["a", "b"]
std::string debug_list(const std::vector<std::string>& items);
// None, or Some("text")
std::string debug_optional(const std::optional<std::string>& value);
// None, or Some(["a", "b"])
std::string debug_optional(const std::optional<std::vector<std::string>>& value);

// The value of one hexadecimal digit (either case), or -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace tessaravine

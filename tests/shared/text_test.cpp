/*
 * Runs the text helpers over small tables of strings and compares the exact bytes they return,
 * printing the input of a failing row. Ill-formed UTF-8 runs through the cases: validation rejects
 * it and lossy decoding replaces it, while trimming and quoting hand it back unchanged. The tests
 * share no state.
 */
#include "shared/util/text.h"

#include <gtest/gtest.h>

namespace tessaravine {
namespace {

TEST(Text, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("a\xc3\xa9\xe4\xb9\xa6\xf0\x9f\x93\x9a"));
  // In order: an overlong form of '/', the surrogate U+D800, U+110000 just past the last code
  // point, a three-byte character without its last byte, and a lone continuation byte.
  for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xb9", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

TEST(Text, LossyDecodingReplacesEachIllFormedPartOnce) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  // A part is the longest prefix that could still have become a character. F0 9F 93 is such a
  // prefix and gives one mark; ED can't be followed by A0, so each of ED A0 80 gives its own. In
  // the last row the second C3 must not be swallowed with the first, as it starts a valid
  // character.
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"a\xc3\xa9\xf0\x9f\x93\x9a", "a\xc3\xa9\xf0\x9f\x93\x9a"},
           {"\xff teapot", r + " teapot"},
           {"x\xe4\xb9", "x" + r},  // a cut-off sequence is one part
           {"\xf0\x9f\x93x", r + "x"},
           {"\xed\xa0\x80", r + r + r},          // a surrogate is no sequence at all
           {"\xe0\x80\xaf", r + r + r},          // nor is an overlong form
           {"\xf4\x90\x80\x80", r + r + r + r},  // nor anything beyond U+10FFFF
           {"\xc3\xc3\xa9", r + "\xc3\xa9"},
       }) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
  }
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  };
  // C0 A0 and E0 80 A0 would both come out as U+0020 in a lax decoder.
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {" \t\n\r\v\f", ""},
           {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x\u0085", "x"},
           {" a b ", "a b"},
           {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is no white space
           {"\ufeffx", "\ufeffx"},
           {"é\u00a0", "é"},
           {"\xff \xc3", "\xff \xc3"},                          // malformed bytes stay
           {"\xc0\xa0x\xe0\x80\xa0", "\xc0\xa0x\xe0\x80\xa0"},  // so do overlong forms of a blank
       }) {
    EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
  }
}

TEST(Text, LowerCasesBeyondAscii) {
  EXPECT_EQ(lower_case_full("ÄPFEL News"), "äpfel news");
  // One code point becomes two here, so the result can be longer than the input.
  EXPECT_EQ(lower_case_full("İ"), "i\u0307");
}

TEST(Text, DebugQuotedEscapesWhatCannotBeSeen) {
  struct Case {
    std::string in, out;
  };
  // The expected texts are mostly raw literals, so their backslashes are real characters. The
  // explicit length 3 keeps the NUL, where a plain literal would end. A lone byte 85 is not the
  // character U+0085 and so is not escaped.
  for (const Case& c : std::vector<Case>{
           {"", R"("")"},
           {"q\"\\\n\r\t", R"("q\"\\\n\r\t")"},
           {std::string("a\0b", 3), R"("a\0b")"},
           {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
           {"\u0085\u00ad\u200b\u202e\u2060\ufeff", R"("\u{85}\u{ad}\u{200b}\u{202e}\u{2060}\u{feff}")"},
           {"é 书 \u00a0 \u3000 😀", "\"é 书 \u00a0 \u3000 😀\""},
           {"\xff\x85", "\"\xff\x85\""},  // bytes that are no UTF-8 stay as they are
       }) {
    EXPECT_EQ(debug_quoted(c.in), c.out) << c.in;
  }
}

TEST(Text, DebugListsAndOptionals) {
  EXPECT_EQ(debug_list({"a", "q\"\\\n\x01"}), R"(["a", "q\"\\\n\u{1}"])");
  EXPECT_EQ(debug_list({}), "[]");
  EXPECT_EQ(debug_optional(std::optional<std::string>{}), "None");
  EXPECT_EQ(debug_optional(std::optional<std::string>{"p"}), "Some(\"p\")");
  EXPECT_EQ(debug_optional(std::optional<std::vector<std::string>>{}), "None");
  EXPECT_EQ(debug_optional(std::optional<std::vector<std::string>>{{"x"}}), "Some([\"x\"])");
}

}  // namespace
}  // namespace tessaravine

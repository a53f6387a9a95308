/*
 * Pins the store's text helpers with literal pairs of input and output: trimming, lower-casing and
 * the trace notation of lists and optional values. No database is opened, so these tests need no
 * fixture.
 */
#include "shared/db/store_text.h"

#include <gtest/gtest.h>

namespace tessaravine::db {
namespace {

TEST(StoreText, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {" \t\n\r\v\f", ""},
           {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x\u0085", "x"},
           {" a b ", "a b"},
           {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is no white space
           {"\ufeffx", "\ufeffx"},
           {"é\u00a0", "é"},
           {"\xff \xc3", "\xff \xc3"},  // malformed bytes stay
       }) {
    EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
  }
}

TEST(StoreText, LowerCasesBeyondAscii) {
  EXPECT_EQ(lower_case_full("ÄPFEL News"), "äpfel news");
  // One code point becomes two here: U+0130 gives a plain i and the combining dot U+0307, so
  // lower-casing can make a text longer.
  EXPECT_EQ(lower_case_full("İ"), "i\u0307");
}

TEST(StoreText, TraceNotation) {
  EXPECT_EQ(trace_list({"a", "q\"\\\n\x01"}), R"(["a", "q\"\\\n\u{1}"])");
  EXPECT_EQ(trace_list({}), "[]");
  EXPECT_EQ(trace_optional(std::optional<std::string>{}), "None");
  EXPECT_EQ(trace_optional(std::optional<std::string>{"p"}), "Some(\"p\")");
  EXPECT_EQ(trace_optional(std::optional<std::vector<std::string>>{{"x"}}), "Some([\"x\"])");
}

}  // namespace
}  // namespace tessaravine::db

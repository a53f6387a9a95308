/*
 * Pins the exact text that json::Writer and json::value_to_text produce for strings, numbers,
 * indentation and whole value trees. Expected results are compared as complete strings, so a
 * changed space or digit fails a test. The table-driven tests build a new Writer for each row,
 * because text() returns everything written so far.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "shared/json/format.h"
#include "shared/json/writer.h"

using namespace tessaravine;

TEST(Writer, EscapesOnlyWhatJsonNeeds) {
  // The NUL row uses the count constructor, since a string built from a plain literal would end at
  // the NUL and be empty. In the last row both the lone ff and the cut-off c3 turn into U+FFFD (ef
  // bf bd), while 7f and complete UTF-8 sequences pass unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nfeed\r\ttab\b\f", R"("line\nfeed\r\ttab\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"/ \x7f caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", "\"/ \x7f caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80\""},
      // Bytes that are not UTF-8 never reach the output as such.
      {"a\xff"
       "b\xc3",
       "\"a\xef\xbf\xbd"
       "b\xef\xbf\xbd\""},
  };
  for (const auto& [text, expected] : cases) {
    json::Writer w;
    w.string(text);
    EXPECT_EQ(w.text(), expected);
  }
}

// Long plain text is passed over eight bytes at a time; a byte that needs
// escaping or checking is found wherever it stands in such a block.
TEST(Writer, EscapesInsideLongText) {
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\n", "\\n"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"},
      {"\x7f", "\x7f"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xff", "\xef\xbf\xbd"},
  };
  const std::string plain = "https://example.com/a-long/path?q=1";
  for (const auto& [special, escaped] : specials) {
    // Offsets 0 to 17 put the special byte at each place of the first two eight-byte blocks and at
    // the start of a third, with plain text left after it.
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string text = plain.substr(0, at) + special + plain.substr(at);
      json::Writer w;
      w.string(text);
      EXPECT_EQ(w.text(), "\"" + plain.substr(0, at) + escaped + plain.substr(at) + "\"") << at;
    }
  }
}

TEST(Writer, FloatsAreShortestWithAFraction) {
  // Plain notation holds from 0.00001 up to 1e15 here, with an exponent at 1e-6 and 1e16. Whole
  // numbers in plain notation get ".0" so that they still read as floats.
  const std::pair<double, std::string> doubles[] = {
      {0.3, "0.3"},
      {3.0, "3.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {1e100, "1e100"},
      {1.5e-7, "1.5e-7"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {123456.789, "123456.789"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [value, expected] : doubles) {
    json::Writer w;
    w.number(value);
    EXPECT_EQ(w.text(), expected);
  }
  // Shortest means shortest for a float: 0.1f widened to double would need 0.10000000149011612.
  const std::pair<float, std::string> floats[] = {{0.1f, "0.1"}, {0.3f, "0.3"}, {3.0f, "3.0"}, {1e-7f, "1e-7"}};
  for (const auto& [value, expected] : floats) {
    json::Writer w;
    w.number(value);
    EXPECT_EQ(w.text(), expected);
  }
  // JSON has no infinity or NaN, so both become null. The integer limits must keep all their
  // digits, which a detour through double would lose.
  json::Writer w;
  w.begin_array();
  w.number(std::numeric_limits<double>::infinity());
  w.number(std::nan(""));
  w.integer(std::numeric_limits<std::int64_t>::min());
  w.unsigned_integer(std::numeric_limits<std::uint64_t>::max());
  w.end_array();
  EXPECT_EQ(w.text(), "[null,null,-9223372036854775808,18446744073709551615]");
}

TEST(Writer, PrettyTextIndentsByTwoSpaces) {
  json::Writer w(json::Style::pretty);
  w.begin_object();
  w.key("a");
  w.integer(1);
  w.key("list");
  w.begin_array();
  w.string("x");
  w.begin_object();
  w.end_object();
  w.end_array();
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.end_object();
  EXPECT_EQ(w.text(), "{\n  \"a\": 1,\n  \"list\": [\n    \"x\",\n    {}\n  ],\n  \"empty\": []\n}");
}

TEST(Writer, ValueTreesKeepTheirByteOrderOfKeys) {
  auto tree = nlohmann::json::parse(R"({"b":[1,-2,2.5,true,null],"Z":{"y":"\u0001"},"a":{}})");
  // Keys sort by byte value, so "Z" (5a) comes before "a" (61).
  EXPECT_EQ(json::value_to_text(tree), R"({"Z":{"y":"\u0001"},"a":{},"b":[1,-2,2.5,true,null]})");
  EXPECT_EQ(json::value_to_text(nlohmann::json::parse(R"({"k":[1]})"), json::Style::pretty),
            "{\n  \"k\": [\n    1\n  ]\n}");
  // Deep trees are written without recursion.
  nlohmann::json deep = nlohmann::json::array();
  for (int i = 0; i < 20000; ++i) {
    nlohmann::json outer = nlohmann::json::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  // The innermost array plus 20000 wrappers make 20001 pairs of brackets.
  EXPECT_EQ(json::value_to_text(deep).size(), 2u * 20001);
}

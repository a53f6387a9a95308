// The text reader's rules, seen through real records: syntax texts with their
// positions, the nesting limit, strings, numbers and the array form.
#include <gtest/gtest.h>

#include <string>

#include "shared/json/ai_organize_forms.h"
#include "shared/json/settings_forms.h"

using namespace tessaravine;
using json::ReadError;

namespace {

struct Case {
  std::string text;
  // Lines count from 1, and the column is the number of bytes read on that line, so empty input
  // fails at column 0 and three spaces at column 3.
  std::string expected;  // the reader's text with its position
};

// Returns "<read>" on success, so a case that unexpectedly parses shows up as a plain mismatch.
std::string folder_error(const std::string& text) {
  auto r = json::from_text<AiFolderConfig>(text);
  return r.ok() ? "<read>" : r.error().text();
}

}  // namespace

TEST(TextReader, SyntaxFailuresNameWhereTheReaderStood) {
  // For an unexpected character the column is that character's own: in {"enabled":tru} the brace
  // at 15 stands where the e should be. At end of input it is the last byte read. Malformed
  // numbers are reported as such even though the field wants a boolean, because the number is
  // scanned before its type is judged. A surplus array element counts as trailing characters at
  // its first byte, here the quote at 11.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {R"({"enabled":true,"language":"x")", "EOF while parsing an object at line 1 column 30"},
      {R"({"enabled":tru})", "expected ident at line 1 column 15"},
      {R"({"enabled":nul})", "expected ident at line 1 column 15"},
      {R"({"enabled" true})", "expected `:` at line 1 column 12"},
      {R"({"enabled":true "language":"x"})", "expected `,` or `}` at line 1 column 17"},
      {R"({enabled:true})", "key must be a string at line 1 column 2"},
      {R"({"enabled":true,})", "trailing comma at line 1 column 17"},
      {R"({"enabled":true,"language":"x"} x)", "trailing characters at line 1 column 33"},
      {R"({"enabled":01})", "invalid number at line 1 column 13"},
      {R"({"enabled":-})", "invalid number at line 1 column 13"},
      {R"({"enabled":1.})", "invalid number at line 1 column 14"},
      {R"({"enabled":1e400})", "number out of range at line 1 column 16"},
      {R"({"enabled":+1})", "expected value at line 1 column 12"},
      {R"({"enabled":'x'})", "expected value at line 1 column 12"},
      {R"({"enabled":NaN})", "expected value at line 1 column 12"},
      {R"({"language":"\x"})", "invalid escape at line 1 column 15"},
      {R"({"language":"\ud800"})", "lone leading surrogate in hex escape at line 1 column 20"},
      {R"({"language":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 25"},
      {R"({"language":"\udc00"})", "invalid unicode code point at line 1 column 19"},
      {R"({"language":"\u12"})", "unexpected end of hex escape at line 1 column 18"},
      {"{\"language\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 15"},
      {"{\"language\":\"\xff\"}", "invalid unicode code point at line 1 column 14"},
      {"{\"language\":\"\xc0\xaf\"}", "invalid unicode code point at line 1 column 14"},      // overlong
      {"{\"language\":\"\xed\xa0\x80\"}", "invalid unicode code point at line 1 column 14"},  // surrogate
      {R"({"language":"abc)", "EOF while parsing a string at line 1 column 16"},
      {R"([true,"x",])", "trailing comma at line 1 column 11"},
      {R"([true,"x","y"])", "trailing characters at line 1 column 11"},
      {R"([true)", "EOF while parsing a list at line 1 column 5"},
      {R"([true "x"])", "expected `,` or `]` at line 1 column 7"},
      // Unknown values are skipped but must be well-formed.
      {R"({"enabled":true,"language":"x","z":[1,]})", "trailing comma at line 1 column 39"},
      {R"({"enabled":true,"language":"x","z":{"a" 1}})", "expected `:` at line 1 column 41"},
      {R"({"enabled":true,"language":"x","z":[{]})", "key must be a string at line 1 column 38"},
      {R"({"enabled":true,"language":"x","z":[1)", "EOF while parsing a list at line 1 column 37"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder_error(c.text), c.expected) << c.text;
  }
}

TEST(TextReader, RecordFailuresCarryPositionAndLines) {
  const Case cases[] = {
      {R"({"enabled":true})", "missing field `language` at line 1 column 16"},
      {R"({"enabled":true,"language":"x","enabled":true})", "duplicate field `enabled` at line 1 column 40"},
      {R"("x")", "invalid type: string \"x\", expected struct AiFolderConfig at line 1 column 3"},
      {"null", "invalid type: null, expected struct AiFolderConfig at line 1 column 4"},
      {"[true]", "invalid length 1, expected struct AiFolderConfig with 2 elements at line 1 column 6"},
      {"[]", "invalid length 0, expected struct AiFolderConfig with 2 elements at line 1 column 2"},
      {R"({"enabled":1.0,"language":"x"})",
       "invalid type: floating point `1.0`, expected a boolean at line 1 column 14"},
      {R"({"enabled":[true],"language":"x"})", "invalid type: sequence, expected a boolean at line 1 column 12"},
      {"{\n  \"enabled\": true,\n  \"language\": 5\n}",
       "invalid type: integer `5`, expected a string at line 3 column 15"},
      {"{\"Enabled\":true,\"language\":\"x\"}", "missing field `enabled` at line 1 column 31"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder_error(c.text), c.expected) << c.text;
  }
}

TEST(TextReader, FailuresAreClassifiedAndLocated) {
  // Syntax failures (malformed text, nesting, surplus array elements) differ
  // from data failures; a failure inside a value names the path to it.
  struct PathCase {
    std::string text;
    ReadError::Kind kind;
    // Keys are joined by dots and list positions put in brackets. It is empty when the failure
    // belongs to the outermost record, such as a missing or duplicate field.
    std::string path;
    std::string message;
  };
  // The path goes as far as the value being read. After the comma in {"id":"a",} no new key has
  // begun, so it stays at bookmarks[0]. In the array form fields are named by position, hence
  // [1][0]. Inside a skipped unknown value no indexes are added, so the broken list under x is
  // reported as x alone.
  const PathCase cases[] = {
      {R"({"folders":[],"bookmarks":[{"id":"a","title":"t","domain":3}],"batchIndex":0,"totalBatches":1})",
       ReadError::Kind::data, "bookmarks[0].domain", "invalid type: integer `3`, expected a string"},
      {R"({"folders":["a",2],"bookmarks":[],"batchIndex":0,"totalBatches":1})", ReadError::Kind::data, "folders[1]",
       "invalid type: integer `2`, expected a string"},
      {R"([[],[["a","t"]],0,1])", ReadError::Kind::data, "[1][0]",
       "invalid length 2, expected struct BookmarkBrief with 3 elements"},
      {R"({"folders":[],"bookmarks":[{"id":"a",}],"batchIndex":0,"totalBatches":1})", ReadError::Kind::syntax,
       "bookmarks[0]", "trailing comma"},
      {R"({"folders":[],"bookmarks":[],"batchIndex":0,"totalBatches":1,"x":[1,2,}]})", ReadError::Kind::syntax, "x",
       "expected value"},
      {R"({"folders":[],"bookmarks":[],"batchIndex":0})", ReadError::Kind::data, "", "missing field `totalBatches`"},
      {R"([[],[],0,1,2])", ReadError::Kind::syntax, "", "trailing characters"},
      {R"({"folders":[],"folders":[]})", ReadError::Kind::data, "", "duplicate field `folders`"},
  };
  for (const auto& c : cases) {
    auto r = json::from_text<Phase2Input>(c.text);
    // Stops the test here because the checks below read the error, which a successful result does
    // not have.
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().path, c.path) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
  auto r = json::from_text<Phase2Input>(R"({"folders":["a",2]})");
  // detail() puts the path before the message and position. The 2 is at column 17, and its type
  // error comes out even though three other fields are missing, since those are checked once the
  // object ends.
  EXPECT_EQ(r.error().detail(), "folders[1]: invalid type: integer `2`, expected a string at line 1 column 17");
}

TEST(TextReader, NestingStopsAt128LevelsButUnknownValuesAreNotCounted) {
  // Each folder level costs two levels: its object and its "children" list.
  auto nested = [](int folders, bool empty_children_at_bottom) {
    // The root object and the structure list take two levels. Folder n then opens level 2n+1 with
    // its object and 2n+2 with its children list, so 63 folders reach 127 without a bottom list
    // and 128 with one.
    std::string text = R"({"structure":[)";
    for (int i = 0; i < folders; ++i) text += R"({"name":"f","children":[)";
    // The loop opened a children list for the innermost folder too; cutting that tail off lets the
    // next line choose between an empty list and none.
    text.resize(text.size() - std::string(R"(,"children":[)").size());
    text += empty_children_at_bottom ? R"(,"children":[]})" : "}";
    // Starts at 1 because the innermost folder is already closed; each remaining folder needs its
    // list and object ended.
    for (int i = 1; i < folders; ++i) text += "]}";
    return text + "]}";
  };
  auto ok = json::from_text<Phase1Result>(nested(63, false));  // 127 levels
  EXPECT_TRUE(ok.ok()) << ok.error().text();
  // The one extra empty list is the sole difference from the accepted tree, so this pins the limit
  // exactly: 127 levels pass and the 128th is refused.
  auto deep = json::from_text<Phase1Result>(nested(63, true));  // 128 levels
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");
  EXPECT_EQ(deep.error().kind, ReadError::Kind::syntax);

  // The same trees as value trees stop at the same depth.
  auto value_ok = json::from_value<Phase1Result>(nlohmann::json::parse(nested(63, false)));
  EXPECT_TRUE(value_ok.ok());
  auto value_deep = json::from_value<Phase1Result>(nlohmann::json::parse(nested(63, true)));
  ASSERT_FALSE(value_deep.ok());
  // The message has no position here because a value tree no longer knows where its parts stood in
  // the text.
  EXPECT_EQ(value_deep.error().text(), "recursion limit exceeded");

  // An unknown key's value is skipped whatever its depth.
  const int depth = 100000;
  // Far beyond the 128-level limit, yet accepted, since the limit applies to values being read
  // into the record and not to those passed over.
  std::string skipped = R"({"structure":[],"extra":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  EXPECT_TRUE(json::from_text<Phase1Result>(skipped).ok());
  std::string broken = R"({"structure":[],"extra":)" + std::string(depth, '[') + "}";
  // Skipping still checks the syntax: after the last opening bracket the brace is neither a value
  // nor a closing bracket.
  EXPECT_EQ(json::from_text<Phase1Result>(broken).error().message, "expected value");
}

TEST(TextReader, StringsAreDecoded) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u4e2d")", "\xc3\xa9\xe4\xb8\xad"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      {"\"\xe4\xb8\xad\xf0\x9f\x98\x80\"", "\xe4\xb8\xad\xf0\x9f\x98\x80"},
      {R"("")", ""},
  };
  for (const auto& [text, expected] : cases) {
    auto r = json::from_text<std::string>(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error().text();
    EXPECT_EQ(*r, expected) << text;
  }
}

TEST(TextReader, TrailingTextIsRefusedUnlessTheCallerReadsTheFirstValueOnly) {
  // What follows the first object is itself incomplete, so the second read below succeeds only if
  // the reader stops after the first value.
  const std::string text = R"({"enabled":true,"language":"x"} {"more")";
  EXPECT_EQ(json::from_text<AiFolderConfig>(text).error().message, "trailing characters");
  auto first = json::from_text<AiFolderConfig>(text, {.allow_trailing = true});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->language, "x");
}

TEST(ValueParse, ReadsWithOwnRulesAndKeepsTheLastRepeatedKey) {
  nlohmann::json out;
  ReadError error;
  // Building a tree accepts repeated keys, unlike reading into a record: the later 2 replaces the
  // 1.
  ASSERT_TRUE(json::parse_value(R"({"a":1,"b":[true,null,-2,1.5,"x"],"a":2})", out, error));
  EXPECT_EQ(out.dump(), R"({"a":2,"b":[true,null,-2,1.5,"x"]})");
  EXPECT_FALSE(json::parse_value("{\"a\":\"\xff\"}", out, error));
  // Errors name the key being read here as well; the bad byte is the seventh, just after the
  // string's opening quote.
  EXPECT_EQ(error.detail(), "a: invalid unicode code point at line 1 column 7");
  // None of the 200 lists is closed, so getting the nesting error and not an end-of-input error
  // shows that depth is checked while descending. Unlike a skipped value, a value being built does
  // count towards the limit.
  EXPECT_FALSE(json::parse_value(std::string(200, '['), out, error));
  EXPECT_EQ(error.message, "recursion limit exceeded");
  EXPECT_FALSE(json::parse_value("1 2", out, error));
  EXPECT_EQ(error.message, "trailing characters");
}

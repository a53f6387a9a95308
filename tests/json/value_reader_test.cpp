// Field kinds, integers and floats, and what differs between value trees and
// text: key order, repeated keys, surplus array elements.
#include <gtest/gtest.h>

#include <string>

#include "shared/json/ai_organize_forms.h"
#include "shared/json/settings_forms.h"

using namespace tessaravine;
using Json = nlohmann::json;

namespace {
// The input must be valid JSON, as Json::parse throws otherwise. Keys are sorted and repeats
// merged before the reader sees the tree.
template <class T>
std::string value_error(const std::string& text) {
  auto r = tessaravine::json::from_value<T>(Json::parse(text));
  return r.ok() ? "<read>" : r.error().text();
}
// Uses message instead of text() to leave out the position, so results can be compared with those
// of value_error, which have none.
template <class T>
std::string text_error(const std::string& text) {
  auto r = tessaravine::json::from_text<T>(text);
  return r.ok() ? "<read>" : r.error().message;
}
}  // namespace

TEST(Integers, RangeIsCheckedByValueAndFractionsByType) {
  struct Case {
    std::string number;
    std::string expected;  // "<read>" or the reader's message
  };
  // A number with a fraction or exponent is a float even when its value is whole, so 3e0 is
  // refused and shown as 3.0. An integer outside the range gets "invalid value" instead of
  // "invalid type". Minus zero counts as the integer 0.
  const Case u8_cases[] = {
      {"0", "<read>"},
      {"255", "<read>"},
      {"-0", "<read>"},
      {"256", "invalid value: integer `256`, expected u8"},
      {"-1", "invalid value: integer `-1`, expected u8"},
      {"3.0", "invalid type: floating point `3.0`, expected u8"},
      {"3e0", "invalid type: floating point `3.0`, expected u8"},
      {"1e100", "invalid type: floating point `1e100`, expected u8"},
      {"1.5e-7", "invalid type: floating point `1.5e-7`, expected u8"},
      {"\"3\"", "invalid type: string \"3\", expected u8"},
      {"null", "invalid type: null, expected u8"},
      {"99999999999999999999", "invalid value: integer `99999999999999999999`, expected u8"},
  };
  for (const auto& c : u8_cases) {
    const std::string text = R"({"enabled":true,"onlyExistingTags":false,"language":"x","maxTags":)" + c.number + "}";
    EXPECT_EQ(text_error<AiTagsConfig>(text), c.expected) << c.number;
    // Twenty nines exceed the largest unsigned 64-bit integer, about 1.8e19, so the tree would
    // give a floating point message. The text reader still has the digits and can report an
    // integer out of range.
    if (c.number != "99999999999999999999") {  // the value tree holds it as a float
      std::string expected = c.expected;
      EXPECT_EQ(value_error<AiTagsConfig>(text), expected) << c.number;
    }
  }

  // Both ends of the signed 32-bit range are tried along with the first number beyond each.
  const Case i32_cases[] = {
      {"2147483647", "<read>"},
      {"-2147483648", "<read>"},
      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"1.0", "invalid type: floating point `1.0`, expected i32"},
  };
  for (const auto& c : i32_cases) {
    const std::string text = R"({"folders":[],"bookmarks":[],"totalBatches":1,"batchIndex":)" + c.number + "}";
    EXPECT_EQ(text_error<Phase2Input>(text), c.expected) << c.number;
    EXPECT_EQ(value_error<Phase2Input>(text), c.expected) << c.number;
  }

  // 4294967295 is 2^32 - 1, the last value that fits; one more must be refused and not wrap round
  // to 0.
  const Case u32_cases[] = {
      {"0", "<read>"},
      {"4294967295", "<read>"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-5", "invalid value: integer `-5`, expected u32"},
  };
  for (const auto& c : u32_cases) {
    const std::string text = R"({"enabled":true,"maxBackups":7,"intervalHours":)" + c.number + "}";
    EXPECT_EQ(text_error<BackupConfig>(text), c.expected) << c.number;
    EXPECT_EQ(value_error<BackupConfig>(text), c.expected) << c.number;
  }

  // The lowest value needs care in a reader, because its magnitude, 9223372036854775808, does not
  // fit a positive signed 64-bit integer, as the last check in this test shows.
  auto limits = tessaravine::json::from_text<std::vector<std::int64_t>>("[9223372036854775807,-9223372036854775808]");
  ASSERT_TRUE(limits.ok());
  EXPECT_EQ((*limits)[1], INT64_MIN);
  EXPECT_EQ(text_error<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64");
}

TEST(Records, ValueTreesReadKeysInByteOrderTextInTextOrder) {
  // Both fields are wrong, so the error reveals which was read first: modelName in text order, but
  // apiKey in the tree, where a sorts before m.
  const std::string text = R"({"modelName":5,"apiKey":true})";
  EXPECT_EQ(value_error<AiConfig>(text), "invalid type: boolean `true`, expected a string");
  EXPECT_EQ(text_error<AiConfig>(text), "invalid type: integer `5`, expected a string");
  // Bad values are found before missing keys.
  EXPECT_EQ(value_error<AiConfig>(R"({"apiUrl":5})"), "invalid type: integer `5`, expected a string");
  // apiKey and modelName are both absent; the first missing one in field order is named.
  EXPECT_EQ(value_error<AiConfig>(R"({"apiUrl":"u"})"), "missing field `apiKey`");
}

TEST(Records, RepeatedKeysFailInTextButValueTreesKeepTheLast) {
  const std::string text = R"({"enabled":true,"language":"a","enabled":false})";
  EXPECT_EQ(text_error<AiFolderConfig>(text), "duplicate field `enabled`");
  EXPECT_EQ(text_error<AiFolderConfig>(R"({"enabled":true,"enabled":true,"language":"a"})"),
            "duplicate field `enabled`");
  // Parsing already dropped the first "enabled", so the reader sees a single key holding the later
  // false.
  auto from_tree = tessaravine::json::from_value<AiFolderConfig>(Json::parse(text));
  ASSERT_TRUE(from_tree.ok());
  EXPECT_FALSE(from_tree->enabled);
  // Unknown keys may repeat.
  EXPECT_EQ(text_error<AiFolderConfig>(R"({"x":1,"x":2,"enabled":true,"language":"a"})"), "<read>");
}

TEST(Records, ArrayFormLengths) {
  struct Case {
    std::string text;
    std::string from_text;
    std::string from_value;
  };
  // A tree knows its length, so three elements are reported as such, while the text reader meets
  // the surplus one as trailing characters. Elements are read before the surplus is considered:
  // with [true,5,1] both complain about the 5.
  const Case cases[] = {
      {R"([true,"x"])", "<read>", "<read>"},
      {R"([true])", "invalid length 1, expected struct AiFolderConfig with 2 elements",
       "invalid length 1, expected struct AiFolderConfig with 2 elements"},
      {R"([true,"x",1])", "trailing characters", "invalid length 3, expected fewer elements in array"},
      {R"([true,5,1])", "invalid type: integer `5`, expected a string", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<AiFolderConfig>(c.text), c.from_text) << c.text;
    EXPECT_EQ(value_error<AiFolderConfig>(c.text), c.from_value) << c.text;
  }
  // Optional fields are positional too; only defaulted ones may be left off.
  EXPECT_EQ(value_error<BackupConfig>(R"([true,null,24,7])"),
            "invalid length 4, expected struct BackupConfig with 5 elements");
  EXPECT_EQ(value_error<Phase1Result>("[]"), "invalid length 0, expected struct Phase1Result with 1 element");
  // The two lists after the name have defaults, so a one-element array is enough and both come out
  // empty.
  auto folder = tessaravine::json::from_value<FolderNode>(Json::parse(R"(["a"])"));
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, (FolderNode{"a", {}, {}}));
  EXPECT_EQ(value_error<FolderNode>(R"(["a",[],["b"],1])"), "invalid length 4, expected fewer elements in array");
  // All three places are filled, yet the comma followed by a bracket is still named a trailing
  // comma and not surplus text.
  EXPECT_EQ(text_error<FolderNode>(R"(["a",[],["b"],])"), "trailing comma");
}

TEST(Records, AValueTreeNestedWithoutBoundIsRefused) {
  // Each round wraps the previous tree as ["f",[previous]], the array form of a folder with one
  // child. That adds two levels, so 1000 rounds give about 2000, well past the limit. Moving the
  // tree avoids copying it in each round.
  Json deep = Json::array();
  for (int i = 0; i < 1000; ++i) {
    Json children = Json::array();
    children.push_back(std::move(deep));
    deep = Json::array({"f"});
    deep.push_back(std::move(children));
  }
  EXPECT_EQ(value_error<FolderStructure>(deep.dump()), "recursion limit exceeded");
}

TEST(Args, ReaderTextsReachThePageInsideTheArgumentText) {
  // One argument object serves the failing cases: config lacks modelName, id is present but null,
  // and other keys are absent.
  const Json args = Json::parse(R"({"config":{"apiUrl":"u","apiKey":"k"},"id":null})");
  auto missing_field = tessaravine::json::arg<AiConfig>(args, "set_ai_config", "config");
  ASSERT_FALSE(missing_field.ok());
  // arg puts the argument and command names in front of the reader's own text, which is otherwise
  // unchanged.
  EXPECT_EQ(missing_field.error().text, "invalid args `config` for command `set_ai_config`: missing field `modelName`");
  auto missing_key = tessaravine::json::arg<AiConfig>(args, "set_ai_config", "other");
  EXPECT_EQ(missing_key.error().text,
            "invalid args `other` for command `set_ai_config`: command set_ai_config missing required key other");
  // A null is not treated as a missing key: it is handed to the string reader, which rejects its
  // type.
  auto null_required = tessaravine::json::arg<std::string>(args, "delete_bookmark", "id");
  EXPECT_EQ(null_required.error().text,
            "invalid args `id` for command `delete_bookmark`: invalid type: null, expected a string");
  // With an optional type, an absent key is a success holding no value, where a required type
  // gives the missing-key error above.
  auto absent_optional = tessaravine::json::arg<std::optional<std::string>>(args, "c", "parentId");
  ASSERT_TRUE(absent_optional.ok());
  EXPECT_FALSE(absent_optional->has_value());
}

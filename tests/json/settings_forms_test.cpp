/*
 * Pins the JSON written for the settings and result records, and the texts given when settings
 * fail to read. Writing has two routes: to_text goes straight to text in the record's own field
 * order, while to_value builds a tree whose dump sorts keys. Reading mirrors this with
 * from_text_message and from_value_message, which return either the record or a plain error
 * string. Text errors end in a line and column, whereas tree errors carry no position. The first
 * two tests also feed written output back into a reader, so a changed key or field order must be
 * made on both sides.
 */
#include <gtest/gtest.h>

#include "shared/json/settings_forms.h"

using namespace tessaravine;
using Json = nlohmann::json;

TEST(SettingsForms, TextAndValueForms) {
  // 255 is the top of the u8 range that the maxTags reader accepts, so the round trip below also
  // covers the upper bound.
  const AiTagsConfig tags{true, 255, false, "system"};
  EXPECT_EQ(json::to_text(tags), R"({"enabled":true,"maxTags":255,"onlyExistingTags":false,"language":"system"})");
  // The tree keeps its keys in a sorted map, so language moves ahead of maxTags here although the
  // text form writes it last.
  EXPECT_EQ(json::to_value(tags).dump(),
            R"({"enabled":true,"language":"system","maxTags":255,"onlyExistingTags":false})");
  const AiTitleConfig title{true, false, "english"};
  EXPECT_EQ(json::to_text(title), R"({"enabled":true,"autoGenerate":false,"language":"english"})");
  EXPECT_EQ(json::to_value(title).dump(), R"({"autoGenerate":false,"enabled":true,"language":"english"})");
  // Sorting goes by byte: apiKey precedes apiUrl because K comes before U, the reverse of the
  // field order in the text form on the next line.
  EXPECT_EQ(json::to_value(AiConfig{"u", "k", "m"}).dump(), R"({"apiKey":"k","apiUrl":"u","modelName":"m"})");
  EXPECT_EQ(json::to_text(AiConfig{"u", "", "m"}), R"({"apiUrl":"u","apiKey":"","modelName":"m"})");
  EXPECT_EQ(json::to_text(AiSummaryConfig{false, "system"}), R"({"autoGenerate":false,"language":"system"})");
  EXPECT_EQ(json::to_text(AiFolderConfig{false, "system"}), R"({"enabled":false,"language":"system"})");

  // Written values read back unchanged.
  auto back = json::from_value_message<AiTagsConfig>(json::to_value(tags));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, tags);
}

TEST(SettingsForms, BackupConfigFileAndReply) {
  // Both unset optionals must appear as null and not be dropped, so the written file shows each
  // key.
  const BackupConfig defaults{false, std::nullopt, 24, 7, std::nullopt};
  EXPECT_EQ(json::to_text(defaults),
            R"({"enabled":false,"backupDir":null,"intervalHours":24,"maxBackups":7,"lastBackupAt":null})");
  const std::string file = json::to_text(defaults, json::Style::pretty);
  EXPECT_EQ(file,
            "{\n  \"enabled\": false,\n  \"backupDir\": null,\n  \"intervalHours\": 24,\n  \"maxBackups\": 7,\n"
            "  \"lastBackupAt\": null\n}");
  // The indented form has to read back as well; its two nulls become empty optionals again, which
  // makes the comparison with defaults hold.
  auto read = json::from_text_message<BackupConfig>(file);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, defaults);

  // backupDir and lastBackupAt are left out, which reads the same as null. An interval of 0 is
  // accepted: the reader checks the integer's type and width, not whether the number is sensible.
  auto absent = json::from_text_message<BackupConfig>(R"({"enabled":true,"intervalHours":0,"maxBackups":1})");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->backup_dir.has_value());
  // In the array form, position replaces the key, so the five elements must follow the field
  // order: enabled, directory, interval, maximum, last backup.
  auto given = json::from_value_message<BackupConfig>(Json::parse(R"([true,"/b",1,2,"2024-01-01 00:00:00"])"));
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(*given, (BackupConfig{true, "/b", 1, 2, "2024-01-01 00:00:00"}));
}

TEST(SettingsForms, ReaderTexts) {
  struct Case {
    Result<bool, std::string> (*read)(const std::string&);
    std::string input;
    std::string expected;
  };
  // Each reader returns a different record type, so this wrapper reduces the result to true or the
  // error string, letting readers of unlike records share one table.
  auto text = [](auto reader) {
    return [reader](const std::string& s) -> Result<bool, std::string> {
      auto r = reader(s);
      if (r) return true;
      return r.error();
    };
  };
  // Parses to a tree first, so inputs given to these readers must be well-formed JSON; otherwise
  // Json::parse throws before the reader runs. Repeated keys are also merged at that point, which
  // is why the duplicate-field case goes through a text reader.
  auto value = [](auto reader) {
    return [reader](const std::string& s) -> Result<bool, std::string> {
      auto r = reader(Json::parse(s));
      if (r) return true;
      return r.error();
    };
  };
  const auto ai = value(&json::from_value_message<AiConfig>);
  const auto tags = value(&json::from_value_message<AiTagsConfig>);
  const auto tags_text = text(&json::from_text_message<AiTagsConfig>);
  const auto summary = value(&json::from_value_message<AiSummaryConfig>);
  const auto folder_text = text(&json::from_text_message<AiFolderConfig>);
  const auto backup = value(&json::from_value_message<BackupConfig>);
  const auto title = value(&json::from_value_message<AiTitleConfig>);

  // An empty expected string means the read succeeds, as with the unknown key temperature. In the
  // text cases the column is where the reader stopped: 53 is the closing brace, where the missing
  // language becomes certain, and 25 is the closing quote of the second "enabled".
  const std::vector<std::tuple<std::function<Result<bool, std::string>(const std::string&)>, std::string, std::string>>
      cases = {
          {ai, R"({"apiUrl":"u"})", "missing field `apiKey`"},
          {ai, R"({"apiUrl":"u","apiKey":"","modelName":"m","temperature":0.3})", ""},
          {ai, R"(["u","k"])", "invalid length 2, expected struct AiConfig with 3 elements"},
          {ai, R"(["u","k","m","x"])", "invalid length 4, expected fewer elements in array"},
          {ai, R"({"apiUrl":null,"apiKey":"","modelName":"m"})", "invalid type: null, expected a string"},
          {tags, R"({"enabled":true,"maxTags":3,"language":"x"})", "missing field `onlyExistingTags`"},
          {tags, R"([true,3,false])", "invalid length 3, expected struct AiTagsConfig with 4 elements"},
          {tags, R"("tags")", "invalid type: string \"tags\", expected struct AiTagsConfig"},
          {tags_text, R"({"enabled":true,"maxTags":3,"onlyExistingTags":false})",
           "missing field `language` at line 1 column 53"},
          {summary, R"("s")", "invalid type: string \"s\", expected struct AiSummaryConfig"},
          {summary, R"({"autoGenerate":"yes","language":"x"})", "invalid type: string \"yes\", expected a boolean"},
          {title, "null", "invalid type: null, expected struct AiTitleConfig"},
          {folder_text, R"({"enabled":true,"enabled":false,"language":"x"})",
           "duplicate field `enabled` at line 1 column 25"},
          {backup, R"({"enabled":false,"intervalHours":4294967296,"maxBackups":7})",
           "invalid value: integer `4294967296`, expected u32"},
          {backup, R"({"enabled":false,"backupDir":5,"intervalHours":1,"maxBackups":7})",
           "invalid type: integer `5`, expected a string"},
          {backup, R"({"enabled":false,"maxBackups":7})", "missing field `intervalHours`"},
      };
  for (const auto& [read, input, expected] : cases) {
    auto r = read(input);
    // Success is mapped to an empty string so that one comparison covers both outcomes; the input
    // is printed to identify the failing row.
    EXPECT_EQ(r.ok() ? std::string() : r.error(), expected) << input;
  }
}

TEST(ResultForms, EveryKeyIsWritten) {
  EXPECT_EQ(json::to_text(ImportResult{true, 3, 1, 0, std::nullopt, 12}),
            R"({"success":true,"bookmarksCount":3,"foldersCount":1,"skippedCount":0,"error":null,"durationMs":12})");
  // The quotes inside the error must be escaped, or the message would end the JSON string early.
  EXPECT_EQ(
      json::to_text(ImportResult{false, 0, 0, 0, "bad \"file\"", 0}),
      R"({"success":false,"bookmarksCount":0,"foldersCount":0,"skippedCount":0,"error":"bad \"file\"","durationMs":0})");
  EXPECT_EQ(json::to_text(RestoreResult{true, "ok", std::nullopt}),
            R"({"success":true,"message":"ok","restoredCount":null})");
  // A present value of -1 is written as a number; null is kept for the unset optional above.
  EXPECT_EQ(json::to_text(RestoreResult{true, "ok", -1}), R"({"success":true,"message":"ok","restoredCount":-1})");
}

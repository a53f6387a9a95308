/*
 * Checks how the AI organizing results and inputs are read from JSON, as text or as an already
 * parsed value, and written back as text. Reading accepts objects as well as arrays in member
 * order, and fills in what has a default. Writing gives one fixed form, which for the organizing
 * result is read again to an equal value.
 */
#include <gtest/gtest.h>

#include "shared/json/ai_organize_forms.h"

using namespace tessaravine;
using Json = nlohmann::json;

TEST(AiOrganizeForms, RepliesReadWithDefaultsAndWriteBackComplete) {
  // One move is an object and the other an array holding the same members by position. C++ leaves
  // out its lists and explanation is unknown, so the text below has empty lists and no
  // explanation.
  auto read = json::from_text_message<OrganizeResult>(R"({
    "suggestedStructure": [{"name": "Dev", "children": [{"name": "C++"}]}],
    "bookmarkMoves": [{"bookmarkId": "b1", "targetPath": ["Dev", "C++"]}, ["b2", ["Dev"]]],
    "explanation": {"why": ["anything", 1, null]}
  })");
  ASSERT_TRUE(read.ok()) << read.error();
  const std::string written = json::to_text(*read);
  EXPECT_EQ(written,
            R"({"suggestedStructure":[{"name":"Dev","children":[{"name":"C++","children":[],"bookmarkIds":[]}],)"
            R"("bookmarkIds":[]}],"bookmarkMoves":[{"bookmarkId":"b1","targetPath":["Dev","C++"]},)"
            R"({"bookmarkId":"b2","targetPath":["Dev"]}]})");
  // What the analysis writes, the apply command reads back unchanged.
  auto again = json::from_value_message<OrganizeResult>(Json::parse(written));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *read);

  auto array_form = json::from_text_message<OrganizeResult>(R"([[],[]])");
  ASSERT_TRUE(array_form.ok());
  EXPECT_TRUE(array_form->suggested_structure.empty());
}

TEST(AiOrganizeForms, ReaderTexts) {
  // Read from text, errors carry a position: a missing member is noticed at the closing brace
  // (column 25 in the first case), a repeated one at the end of its second key (column 45).
  const std::pair<std::string, std::string> text_cases[] = {
      {R"({"suggestedStructure":[]})", "missing field `bookmarkMoves` at line 1 column 25"},
      {R"({"suggestedStructure":[{"children":[]}],"bookmarkMoves":[]})", "missing field `name` at line 1 column 38"},
      {R"({"suggestedStructure":[{"name":"a","children":null}],"bookmarkMoves":[]})",
       "invalid type: null, expected a sequence at line 1 column 50"},
      {R"({"suggestedStructure":[],"bookmarkMoves":[{"bookmarkId":"b","targetPath":"a/b"}]})",
       "invalid type: string \"a/b\", expected a sequence at line 1 column 78"},
      {R"({"suggestedStructure":[],"suggestedStructure":[]})",
       "duplicate field `suggestedStructure` at line 1 column 45"},
      {R"(["x"])", "invalid type: string \"x\", expected a sequence at line 1 column 4"},
  };
  for (const auto& [text, expected] : text_cases) {
    auto r = json::from_text_message<OrganizeResult>(text);
    // A plain marker takes the error's place when reading succeeds, so accepted and refused inputs
    // can share one table.
    EXPECT_EQ(r.ok() ? "<read>" : r.error(), expected) << text;
  }
  auto phase2 = json::from_text_message<Phase2Result>(R"({"assignments":[{"bookmarkId":"b","folderPath":["a"]}]})");
  // folderPath is a single string, unlike the list in targetPath; the mismatch is reported at the
  // opening bracket.
  EXPECT_EQ(phase2.error(), "invalid type: sequence, expected a string at line 1 column 48");
  auto phase1 = json::from_text_message<Phase1Result>("[]");
  EXPECT_EQ(phase1.error(), "invalid length 0, expected struct Phase1Result with 1 element at line 1 column 2");

  // A parsed value has no positions left to report. Batch numbers are checked for type and not for
  // sense: -1 is read, 1.5 is not.
  const std::pair<std::string, std::string> value_cases[] = {
      {R"({"folders":["a"],"bookmarks":[{"id":"1","title":"t"}],"batchIndex":0,"totalBatches":1})",
       "missing field `domain`"},
      {R"({"folders":[],"bookmarks":[{"id":"1","title":"t","domain":"d","extra":1}],"batchIndex":-1,"totalBatches":2147483647})",
       "<read>"},
      {R"({"folders":[],"bookmarks":[],"batchIndex":1.5,"totalBatches":1})",
       "invalid type: floating point `1.5`, expected i32"},
      {R"("input")", "invalid type: string \"input\", expected struct Phase2Input"},
  };
  for (const auto& [text, expected] : value_cases) {
    auto r = json::from_value_message<Phase2Input>(Json::parse(text));
    EXPECT_EQ(r.ok() ? "<read>" : r.error(), expected) << text;
  }
  // Positional form at each level: ["B"] gives just the name, and the lists left out at the end
  // take their defaults.
  auto two_phase = json::from_value_message<TwoPhaseOrganizeResult>(
      Json::parse(R"({"structure":[["A",[["B"]]]],"assignments":[["b1","A/B"]]})"));
  ASSERT_TRUE(two_phase.ok()) << two_phase.error();
  EXPECT_EQ(two_phase->structure[0].children[0].name, "B");
  EXPECT_EQ(two_phase->assignments[0].folder_path, "A/B");
}

TEST(AiOrganizeForms, WrittenResults) {
  EXPECT_EQ(json::to_text(OrganizeApplyResult{}), R"({"foldersCreated":0,"bookmarksMoved":0})");
  // Without a value modelInfo is left out, not written as null.
  EXPECT_EQ(json::to_text(ConnectionTestResult{false, "timeout", std::nullopt}),
            R"({"success":false,"message":"timeout"})");
  EXPECT_EQ(json::to_text(ConnectionTestResult{true, "连接成功", "gpt-4o-mini"}),
            R"({"success":true,"message":"连接成功","modelInfo":"gpt-4o-mini"})");
  EXPECT_EQ(json::to_text(std::vector<BookmarkBrief>{{"1", "T", "example.com"}}),
            R"([{"id":"1","title":"T","domain":"example.com"}])");
  EXPECT_EQ(json::to_text(std::vector<BookmarkBrief>{}), "[]");
  EXPECT_EQ(json::to_text(Phase1Result{}), R"({"structure":[]})");
}

/*
 * Checks the text written for stored records: bookmarks, trees of bookmarks, tags, spaces, path
 * entries and errors. A small folder record serves as the base, and tests copy it and change the
 * fields they need. Whole strings are compared where order and the full key set matter, and
 * fragments are searched for where just one rule is at stake.
 */
#include <gtest/gtest.h>

#include "shared/json/store_forms.h"

using namespace tessaravine;

namespace {
// Leaves the optional fields and tags unset, so its text shows how absent values look: null for
// the optionals and [] for tags.
Bookmark folder() {
  Bookmark b;
  b.id = "f1";
  b.title = "Folder";
  b.is_folder = true;
  b.sort_order = -1;
  b.created_at = "2024-01-01 00:00:00";
  b.updated_at = "2024-01-02 00:00:00";
  return b;
}
}  // namespace

TEST(StoreForms, BookmarkHasEveryKeyInOrderAndNoSpace) {
  EXPECT_EQ(
      json::to_text(folder()),
      R"({"id":"f1","parentId":null,"title":"Folder","url":null,"description":null,"tags":[],)"
      R"("favicon":null,"screenshot":null,"chromeId":null,"addDate":null,"isFolder":true,)"
      R"("isFavorite":false,"sortOrder":-1,"createdAt":"2024-01-01 00:00:00","updatedAt":"2024-01-02 00:00:00"})");

  Bookmark b = folder();
  b.id = "b1";
  b.parent_id = "f1";
  b.title = "say \"hi\"\n\x01 caf\xc3\xa9/x";
  b.url = "https://example.com/a?b=1";
  b.is_folder = false;
  b.add_date = -5;
  b.tags = {Tag{"t1", "dev", std::nullopt, "2024"}};
  const std::string text = json::to_text(b);
  // The expected text is split because a raw literal would keep \xc3\xa9 as eight characters
  // instead of two bytes.
  EXPECT_NE(text.find(R"("title":"say \"hi\"\n\u0001 caf)"
                      "\xc3\xa9"
                      R"(/x")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("tags":[{"id":"t1","name":"dev","color":null,"createdAt":"2024"}])"), std::string::npos);
  EXPECT_NE(text.find(R"("addDate":-5)"), std::string::npos);
  EXPECT_EQ(text.find("spaceId"), std::string::npos);
}

TEST(StoreForms, TreeNodesAreFlatWithChildrenLast) {
  BookmarkTreeNode child{folder(), {}};
  child.bookmark.id = "c";
  // The child is copied into the root, so its id has to be changed before this line.
  BookmarkTreeNode root{folder(), {child}};
  const std::string text = json::to_text(std::vector<BookmarkTreeNode>{root});
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check.
  EXPECT_EQ(text.rfind(R"([{"id":"f1",)", 0), 0u);
  EXPECT_NE(text.find(R"("updatedAt":"2024-01-02 00:00:00","children":[{"id":"c",)"), std::string::npos);
  // Read from the left, the brackets close the child's empty list, the child, the root's list, the
  // root and the outer array.
  EXPECT_NE(text.find(R"("children":[]}]}])"), std::string::npos);
  EXPECT_EQ(json::to_text(std::vector<BookmarkTreeNode>{}), "[]");
}

TEST(StoreForms, TagsSpacesPathsAndErrors) {
  EXPECT_EQ(json::to_text(std::vector<TagWithCount>{{"t", "n", std::nullopt, 0}}),
            R"([{"id":"t","name":"n","color":null,"count":0}])");
  EXPECT_EQ(
      json::to_text(Space{"s", "Work", std::nullopt, "#fff", false, 2, "c", "u"}),
      R"({"id":"s","name":"Work","icon":null,"color":"#fff","isDefault":false,"sortOrder":2,"createdAt":"c","updatedAt":"u"})");
  EXPECT_EQ(json::to_text(std::vector<PathEntry>{{"a", "A"}, {"b", "B"}}),
            R"([{"id":"a","title":"A"},{"id":"b","title":"B"}])");
  EXPECT_EQ(json::to_text(std::vector<Space>{}), "[]");
  // This goes through a value tree, so its keys come out sorted; code precedes message either way.
  EXPECT_EQ(json::value_to_text(json::app_error_to_value(AppError::not_found("Bookmark not found"))),
            R"({"code":"NOT_FOUND","message":"Bookmark not found"})");
}

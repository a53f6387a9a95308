/*
 * Drives the space and tag commands through the running app and checks replies, error codes and
 * messages. Each test is one long sequence in which later expectations rest on what earlier calls
 * stored, so steps can't be moved freely. Space names are compared exactly, while tag names are
 * matched without regard to case. Tags belong to a space, and the second test uses two spaces to
 * show that a command on one leaves the other's tags alone.
 */
#include "tests/commands/command_fixture.h"

namespace tessaravine::testing {
namespace {

class SpaceCommands : public CommandTest {};

TEST_F(SpaceCommands, CreateReadChangeReorderAndDelete) {
  auto created = ok("create_space", {{"request", {{"name", "  Reading  "}, {"icon", "book"}}}});
  EXPECT_EQ(created["name"], "Reading");
  EXPECT_EQ(created["isDefault"], false);
  const std::string id = created["id"];
  EXPECT_EQ(fails("create_space", {{"request", {{"name", "Reading"}}}}),
            app_error("VALIDATION_ERROR", "空间名称已存在"));
  EXPECT_EQ(ok("create_space", {{"request", {{"name", "reading"}}}})["name"], "reading");  // exact comparison
  EXPECT_EQ(fails("create_space", {{"request", {{"name", " "}}}}), app_error("VALIDATION_ERROR", "空间名称不能为空"));

  auto space = client().call("get_space", {{"id", id}});
  ASSERT_TRUE(space.ok);
  EXPECT_EQ(space.value_text.rfind("{\"id\":\"" + id + "\",\"name\":\"Reading\"", 0), 0u) << space.value_text;
  EXPECT_EQ(fails("get_space", {{"id", "nope"}}), app_error("NOT_FOUND", "空间不存在"));

  // Only the fields given change; the name is left out here and stays as it was.
  auto changed = ok("update_space", {{"id", id}, {"request", {{"color", "#fff"}, {"sortOrder", 9}}}});
  EXPECT_EQ(changed["name"], "Reading");
  EXPECT_EQ(changed["color"], "#fff");
  EXPECT_EQ(changed["sortOrder"], 9);
  EXPECT_EQ(fails("update_space", {{"id", "nope"}, {"request", json::object()}}), app_error("NOT_FOUND", "空间不存在"));

  const json default_space = ok("get_default_space");
  EXPECT_EQ(default_space["isDefault"], true);
  // An unknown id in the list is passed over without an error, and the ids around it still take
  // their places in the given order.
  EXPECT_EQ(ok("reorder_spaces", {{"spaceIds", {id, "unknown", default_space["id"]}}}), json(nullptr));
  // An empty list is accepted and leaves the order just set, which the checks below rely on.
  EXPECT_EQ(ok("reorder_spaces", {{"spaceIds", json::array()}}), json(nullptr));
  auto all = ok("get_all_spaces");
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0]["id"], id);
  EXPECT_EQ(all[1]["id"], default_space["id"]);

  EXPECT_EQ(fails("delete_space", {{"id", default_space["id"]}}), app_error("VALIDATION_ERROR", "无法删除默认空间"));
  add_bookmark(id, "Gone with the space", "https://gone.example");
  EXPECT_EQ(ok("delete_space", {{"id", id}}), json(nullptr));
  EXPECT_EQ(fails("delete_space", {{"id", id}}), app_error("NOT_FOUND", "空间不存在"));
  // Listing a deleted space gives an empty list, not NOT_FOUND, so this shows its bookmark went
  // with it.
  EXPECT_EQ(ok("get_all_bookmarks", {{"spaceId", id}}), json::array());
}

TEST_F(SpaceCommands, TagsOfASpace) {
  const std::string space = new_space("tags");
  const std::string other = new_space("other tags");
  for (const char* url : {"https://a.example", "https://b.example", "https://c.example"}) {
    add_bookmark(space, url, url, {{"tags", {"News", "daily"}}});
  }
  add_bookmark(space, "d", "https://d.example", {{"tags", {"daily"}}});
  add_bookmark(other, "o", "https://o.example", {{"tags", {"lonely"}}});
  // Adding a bookmark with a tag and then clearing its tags leaves "unused" as a tag that no
  // bookmark carries, which the cleanup at the end needs.
  ok("update_bookmark", {{"id", add_bookmark(other, "p", "https://p.example", {{"tags", {"unused"}}})["id"]},
                         {"request", {{"tags", json::array()}}},
                         {"spaceId", other}});

  auto tags = ok("get_all_tags", {{"spaceId", space}});
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0]["name"], "daily");
  // Three bookmarks carry both tags and a fourth only "daily", so the counts are 4 and 3.
  EXPECT_EQ(tags[0]["count"], 4);
  EXPECT_EQ(tags[1]["name"], "News");
  EXPECT_EQ(ok("get_all_tags", {{"spaceId", "no such space"}}), json::array());

  // The old name is found whatever its case, and a new name differing only in case doesn't clash
  // with the tag itself. The answer is 1 for the tag renamed, not 3 for its bookmarks.
  EXPECT_EQ(ok("rename_tag", {{"oldName", "news"}, {"newName", "NEWS"}, {"spaceId", space}}), 1);
  EXPECT_EQ(fails("rename_tag", {{"oldName", "NEWS"}, {"newName", " "}, {"spaceId", space}}),
            app_error("VALIDATION_ERROR", "标签名称不能为空"));
  // "Daily" clashes with the existing "daily", since case is ignored here too.
  EXPECT_EQ(fails("rename_tag", {{"oldName", "NEWS"}, {"newName", "Daily"}, {"spaceId", space}}),
            app_error("VALIDATION_ERROR", "标签名称已存在"));
  EXPECT_EQ(ok("rename_tag", {{"oldName", "missing"}, {"newName", "x"}, {"spaceId", space}}), 0);

  // Index 1 relies on "daily" still being listed first after the rename.
  const std::string tag_id = ok("get_all_tags", {{"spaceId", space}})[1]["id"];
  auto updated = ok("update_tag", {{"tagId", tag_id}, {"request", {{"color", "#123"}}}, {"spaceId", space}});
  EXPECT_EQ(updated["name"], "NEWS");
  EXPECT_EQ(updated["color"], "#123");
  // An empty color clears the stored one, so it reads back as null.
  EXPECT_EQ(ok("update_tag", {{"tagId", tag_id}, {"request", {{"color", ""}}}, {"spaceId", space}})["color"], nullptr);
  EXPECT_EQ(fails("update_tag", {{"tagId", tag_id}, {"request", json::object()}, {"spaceId", other}}),
            app_error("NOT_FOUND", "标签不存在"));

  // The name is trimmed and matched without case. Unlike a rename, the answer counts the bookmarks
  // that lost the tag, here 3.
  EXPECT_EQ(ok("delete_tag", {{"name", " news "}, {"spaceId", space}}), 3);
  EXPECT_EQ(ok("delete_tag", {{"name", "news"}, {"spaceId", space}}), 0);
  EXPECT_EQ(ok("get_bookmarks_by_tag", {{"tag", "daily"}, {"spaceId", space}}).size(), 4u);

  // Nothing to remove: "daily" is still in use and the deleted tag left no orphan behind.
  EXPECT_EQ(ok("cleanup_orphan_tags", {{"spaceId", space}}), 0);
  EXPECT_EQ(ok("cleanup_orphan_tags", {{"spaceId", other}}), 1);  // "unused" only; "lonely" is carried
  EXPECT_EQ(ok("get_all_tags", {{"spaceId", other}}).size(), 1u);
}

}  // namespace
}  // namespace tessaravine::testing

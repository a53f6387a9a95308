#include "tests/commands/command_fixture.h"

namespace tessaravine::testing {
namespace {

class ChangeCommands : public CommandTest {
 protected:
  static json move(const json& item, json request, const std::string& space) {
    return client().call("move_bookmark", {{"id", item["id"]}, {"request", request}, {"spaceId", space}}).value;
  }
  static std::vector<std::string> children(const std::string& space, const json& parent) {
    json args = {{"spaceId", space}};
    if (!parent.is_null()) args["parentId"] = parent["id"];
    auto list = ok("get_bookmarks_by_parent", args);
    std::vector<std::string> out;
    for (const auto& item : list)
      out.push_back(item["title"].get<std::string>() + ":" + std::to_string(item["sortOrder"].get<int>()));
    return out;
  }
};

TEST_F(ChangeCommands, CreateChecksItsRequest) {
  const std::string space = new_space("create");
  auto folder = add_folder(space, "Folder");
  auto plain = add_bookmark(space, "Plain", "https://plain.example", {{"tags", {" x ", "", "X"}}, {"addDate", 5}});
  EXPECT_EQ(plain["tags"].size(), 1u);
  EXPECT_EQ(plain["addDate"], 5);
  EXPECT_EQ(add_bookmark(space, "Second", "https://2.example", {{"parentId", folder["id"]}})["sortOrder"], 0);

  struct Case {
    json request;
    std::string space;
    json error;
  };
  const Case cases[] = {
      {{{"title", "t"}, {"isFolder", false}}, space, app_error("VALIDATION_ERROR", "Bookmark must have a URL")},
      {{{"title", "t"}, {"isFolder", true}, {"url", "https://x"}},
       space,
       app_error("VALIDATION_ERROR", "Folder cannot have a URL")},
      {{{"title", "t"}, {"isFolder", true}},
       "nope",
       app_error("VALIDATION_ERROR", "space_id 'nope' 不存在于 spaces 表中")},
      {{{"title", "t"}, {"isFolder", true}, {"parentId", "nope"}},
       space,
       app_error("NOT_FOUND", "Parent folder not found")},
      {{{"title", "t"}, {"isFolder", true}, {"parentId", plain["id"]}},
       space,
       app_error("VALIDATION_ERROR", "Parent must be a folder")},
      // A folder of another space is no parent here.
      {{{"title", "t"}, {"isFolder", true}, {"parentId", folder["id"]}},
       new_space(),
       app_error("VALIDATION_ERROR", "Parent must be a folder")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fails("create_bookmark", {{"request", c.request}, {"spaceId", c.space}}), c.error) << c.request.dump();
  }
  EXPECT_EQ(ok("get_all_bookmarks", {{"spaceId", space}}).size(), 3u);
}

TEST_F(ChangeCommands, UpdateMergesFieldsAndReplacesTagsWhenGiven) {
  const std::string space = new_space("update");
  auto item = add_bookmark(space, "Title", "https://u.example",
                           {{"description", "d"}, {"favicon", "f"}, {"tags", {"a", "b"}}, {"chromeId", "c"}});
  auto same = ok("update_bookmark", {{"id", item["id"]}, {"request", json::object()}, {"spaceId", space}});
  for (const char* key : {"title", "url", "description", "favicon", "chromeId", "tags", "sortOrder", "parentId"}) {
    EXPECT_EQ(same[key], item[key]) << key;
  }
  auto changed = ok("update_bookmark", {{"id", item["id"]},
                                        {"request", {{"url", ""}, {"screenshot", "s"}, {"description", nullptr}}},
                                        {"spaceId", space}});
  EXPECT_EQ(changed["url"], "");
  EXPECT_EQ(changed["screenshot"], "s");
  EXPECT_EQ(changed["description"], "d");
  EXPECT_EQ(changed["tags"].size(), 2u);
  EXPECT_EQ(
      ok("update_bookmark", {{"id", item["id"]}, {"request", {{"tags", json::array()}}}, {"spaceId", space}})["tags"],
      json::array());
  EXPECT_EQ(fails("update_bookmark", {{"id", "nope"}, {"request", json::object()}, {"spaceId", space}}),
            app_error("NOT_FOUND", "Bookmark not found"));
  // Tags for a space that does not exist: refused before anything is written.
  EXPECT_EQ(fails("update_bookmark",
                  {{"id", item["id"]}, {"request", {{"title", "New"}, {"tags", {"x"}}}}, {"spaceId", "nope"}}),
            app_error("VALIDATION_ERROR", "space_id 'nope' 不存在"));
  EXPECT_EQ(ok("get_bookmark", {{"id", item["id"]}})["title"], "Title");

  EXPECT_EQ(ok("toggle_favorite", {{"id", item["id"]}})["isFavorite"], true);
  EXPECT_EQ(ok("toggle_favorite", {{"id", item["id"]}})["isFavorite"], false);
  EXPECT_EQ(fails("toggle_favorite", {{"id", "nope"}}), app_error("NOT_FOUND", "Bookmark not found"));
}

TEST_F(ChangeCommands, DeleteOneOrMany) {
  const std::string space = new_space("delete");
  auto folder = add_folder(space, "Folder");
  add_bookmark(space, "Inside", "https://in.example", {{"parentId", folder["id"]}, {"tags", {"kept"}}});
  auto a = add_bookmark(space, "A", "https://a.example");
  auto b = add_bookmark(space, "B", "https://b.example");

  EXPECT_EQ(ok("delete_bookmark", {{"id", folder["id"]}}), nullptr);
  EXPECT_EQ(fails("delete_bookmark", {{"id", folder["id"]}}), app_error("NOT_FOUND", "Bookmark not found"));
  EXPECT_EQ(titles(ok("get_all_bookmarks", {{"spaceId", space}})), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(ok("get_all_tags", {{"spaceId", space}})[0]["count"], 0);  // the tag stays

  EXPECT_EQ(ok("delete_bookmarks", {{"ids", json::array()}}), 0);
  EXPECT_EQ(ok("delete_bookmarks", {{"ids", {a["id"], "nope", a["id"]}}}), 1);
  EXPECT_EQ(ok("delete_bookmarks", {{"ids", {b["id"]}}}), 1);
  EXPECT_EQ(ok("get_all_bookmarks", {{"spaceId", space}}), json::array());
}

TEST_F(ChangeCommands, MoveChecksTheTargetAndRenumbers) {
  const std::string space = new_space("move");
  auto folder = add_folder(space, "Folder");
  auto child = add_folder(space, "Child", {{"parentId", folder["id"]}});
  std::vector<json> items;
  for (const char* title : {"one", "two", "three", "four"}) {
    items.push_back(
        add_bookmark(space, title, std::string("https://") + title + ".example", {{"parentId", folder["id"]}}));
  }
  auto loose = add_bookmark(space, "loose", "https://loose.example");
  auto foreign = add_folder(new_space(), "Foreign");

  struct Case {
    json item;
    json request;
    json error;
  };
  const Case refused[] = {
      {folder, {{"newParentId", folder["id"]}}, app_error("VALIDATION_ERROR", "Cannot move bookmark into itself")},
      {folder, {{"newParentId", "nope"}}, app_error("NOT_FOUND", "Bookmark not found")},
      {folder, {{"newParentId", loose["id"]}}, app_error("VALIDATION_ERROR", "Target must be a folder")},
      {folder, {{"newParentId", child["id"]}}, app_error("VALIDATION_ERROR", "Cannot move folder into its descendant")},
      {loose, {{"newParentId", foreign["id"]}}, app_error("VALIDATION_ERROR", "Target must be a folder")},
      {json{{"id", "nope"}}, json::object(), app_error("NOT_FOUND", "Bookmark not found")},
  };
  for (const auto& c : refused) EXPECT_EQ(move(c.item, c.request, space), c.error) << c.request.dump();

  // No parent and no position: nothing is written.
  EXPECT_EQ(move(loose, json::object(), space), ok("get_bookmark", {{"id", loose["id"]}}));
  // Within one folder: to a position among the others.
  move(items[0], {{"newSortOrder", 2}}, space);
  EXPECT_EQ(children(space, folder), (std::vector<std::string>{"Child:0", "two:1", "one:2", "three:3", "four:4"}));
  move(items[0], {{"newSortOrder", 99}}, space);
  EXPECT_EQ(children(space, folder).back(), "one:4");
  move(items[3], {{"newParentId", folder["id"]}, {"newSortOrder", -1}}, space);  // same parent: a reorder
  EXPECT_EQ(children(space, folder).back(), "four:4");

  // Into another folder: last there, both sides numbered from 0.
  auto moved = move(items[1], {{"newParentId", child["id"]}}, space);
  EXPECT_EQ(moved["parentId"], child["id"]);
  EXPECT_EQ(children(space, folder), (std::vector<std::string>{"Child:0", "three:1", "one:2", "four:3"}));
  EXPECT_EQ(children(space, child), (std::vector<std::string>{"two:0"}));
  // To the top level with "" and back; a folder may move beside its parent.
  EXPECT_EQ(move(child, {{"newParentId", ""}}, space)["parentId"], nullptr);
  EXPECT_EQ(children(space, nullptr), (std::vector<std::string>{"Folder:0", "loose:1", "Child:2"}));
  EXPECT_EQ(move(folder, {{"newParentId", child["id"]}, {"newSortOrder", 0}}, space)["parentId"], child["id"]);
}

}  // namespace
}  // namespace tessaravine::testing

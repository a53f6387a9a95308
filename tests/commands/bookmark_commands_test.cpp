#include "tests/commands/command_fixture.h"

namespace tessaravine::testing {
namespace {

class BookmarkCommands : public CommandTest {};

TEST_F(BookmarkCommands, LookUpsListsAndStatistics) {
  const std::string space = new_space("reads");
  const std::string other = new_space("reads elsewhere");
  auto folder = add_folder(space, "Folder");
  auto a = add_bookmark(space, "Alpha", "https://a.example",
                        {{"tags", {"zeta", "beta"}}, {"description", "about a"}, {"chromeId", "c-1"}});
  auto b = add_bookmark(space, "Beta", "https://b.example", {{"parentId", folder["id"]}, {"description", ""}});
  auto c = add_bookmark(other, "Gamma", "https://a.example", {{"chromeId", "c-2"}});
  ok("toggle_favorite", {{"id", b["id"]}});

  auto one = client().call("get_bookmark", {{"id", a["id"]}});
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(one.value["tags"][0]["name"], "beta");  // tags by name
  EXPECT_EQ(one.value["tags"][1]["name"], "zeta");
  EXPECT_EQ(
      one.value_text.rfind("{\"id\":\"" + a["id"].get<std::string>() + "\",\"parentId\":null,\"title\":\"Alpha\"", 0),
      0u);

  EXPECT_EQ(titles(ok("get_all_bookmarks", {{"spaceId", space}})),
            (std::vector<std::string>{"Beta", "Alpha", "Folder"}));
  EXPECT_EQ(titles(ok("get_all_bookmarks", {{"spaceId", space}, {"includeFolders", false}})),
            (std::vector<std::string>{"Beta", "Alpha"}));
  EXPECT_EQ(titles(ok("get_bookmarks_by_parent", {{"spaceId", space}})), (std::vector<std::string>{"Folder", "Alpha"}));
  EXPECT_EQ(titles(ok("get_bookmarks_by_parent", {{"spaceId", space}, {"parentId", nullptr}})),
            (std::vector<std::string>{"Folder", "Alpha"}));
  EXPECT_EQ(titles(ok("get_bookmarks_by_parent", {{"spaceId", space}, {"parentId", folder["id"]}})),
            (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(ok("get_bookmarks_by_parent", {{"spaceId", space}, {"parentId", ""}}), json::array());
  EXPECT_EQ(titles(ok("get_favorites", {{"spaceId", space}})), (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(titles(ok("get_bookmarks_by_tag", {{"tag", " ZETA "}, {"spaceId", space}})),
            (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(fails("get_bookmarks_by_tag", {{"tag", "zeta"}, {"spaceId", other}}), app_error("NOT_FOUND", "标签不存在"));

  EXPECT_EQ(ok("find_bookmark_by_url", {{"url", "https://a.example"}, {"spaceId", space}})["id"], a["id"]);
  EXPECT_EQ(ok("find_bookmark_by_url", {{"url", "https://a.example"}, {"spaceId", other}})["id"], c["id"]);
  EXPECT_EQ(ok("find_bookmark_by_url", {{"url", "https://A.example"}, {"spaceId", space}}), nullptr);
  EXPECT_EQ(ok("find_bookmark_by_chrome_id", {{"chromeId", "c-2"}})["id"], c["id"]);  // any space
  EXPECT_EQ(ok("find_bookmark_by_chrome_id", {{"chromeId", "c-3"}}), nullptr);

  auto stats = client().call("get_bookmark_stats", {{"spaceId", space}});
  EXPECT_EQ(stats.value_text,
            R"({"favorites":1,"totalBookmarks":2,"totalFolders":1,"withDescription":1,"withTags":1})");
  EXPECT_EQ(
      ok("get_bookmark_stats", {{"spaceId", ""}}),
      (json{{"favorites", 0}, {"totalBookmarks", 0}, {"totalFolders", 0}, {"withDescription", 0}, {"withTags", 0}}));
}

TEST_F(BookmarkCommands, SearchCoversTheWholeSpace) {
  const std::string space = new_space("search");
  auto folder = add_folder(space, "abc folder");
  add_bookmark(space, "abc", "https://one.example", {{"parentId", folder["id"]}, {"tags", {"abc-tag", "abc-two"}}});
  add_bookmark(space, "other", "https://two.example", {{"description", "has ABC inside"}});
  add_bookmark(new_space("search elsewhere"), "abc elsewhere", "https://three.example");

  auto search = [&](json params) { return titles(ok("search_bookmarks", {{"params", params}, {"spaceId", space}})); };
  EXPECT_EQ(search({{"query", "abc"}}), (std::vector<std::string>{"other", "abc"}));  // once each, newest first
  EXPECT_EQ(search({{"query", "a_c"}, {"includeFolders", true}}),
            (std::vector<std::string>{"other", "abc", "abc folder"}));
  EXPECT_EQ(search({{"query", "abc"}, {"parentId", "elsewhere"}}), (std::vector<std::string>{"other", "abc"}));
  EXPECT_EQ(search({{"query", "abc"}, {"limit", 0}}), std::vector<std::string>{});
  EXPECT_EQ(search({{"query", "abc"}, {"limit", -1}, {"offset", 1}}), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(search({{"query", ""}}).size(), 2u);
}

TEST_F(BookmarkCommands, TreeOfASpaceOrBelowAFolder) {
  const std::string space = new_space("tree");
  auto top = add_folder(space, "Top", {{"sortOrder", 2}});
  auto empty = add_folder(space, "Empty", {{"sortOrder", 0}});
  add_bookmark(space, "Loose", "https://loose.example", {{"sortOrder", 1}, {"tags", {"t"}}});
  auto inner = add_folder(space, "Inner", {{"parentId", top["id"]}});
  add_bookmark(space, "Deep", "https://deep.example", {{"parentId", inner["id"]}});

  auto tree = client().call("get_bookmark_tree", {{"spaceId", space}});
  ASSERT_TRUE(tree.ok);
  ASSERT_EQ(tree.value.size(), 3u);
  EXPECT_EQ(titles(tree.value), (std::vector<std::string>{"Empty", "Loose", "Top"}));
  EXPECT_EQ(tree.value[0]["children"], json::array());
  EXPECT_EQ(tree.value[1]["children"], json::array());
  EXPECT_EQ(tree.value[1]["tags"][0]["name"], "t");
  EXPECT_EQ(tree.value[2]["children"][0]["children"][0]["title"], "Deep");
  // The node is the bookmark's own keys followed by its children.
  EXPECT_NE(tree.value_text.find(R"("updatedAt":")"), std::string::npos);
  EXPECT_NE(tree.value_text.find(R"(","children":[])"), std::string::npos);

  EXPECT_EQ(titles(ok("get_bookmark_tree", {{"rootId", top["id"]}, {"spaceId", space}})),
            (std::vector<std::string>{"Inner"}));
  EXPECT_EQ(ok("get_bookmark_tree", {{"rootId", empty["id"]}, {"spaceId", space}}), json::array());
  EXPECT_EQ(ok("get_bookmark_tree", {{"rootId", "nope"}, {"spaceId", space}}), json::array());
  EXPECT_EQ(ok("get_bookmark_tree", {{"rootId", top["id"]}, {"spaceId", new_space()}}), json::array());
}

TEST_F(BookmarkCommands, FoldersOfASpaceWithCounts) {
  const std::string space = new_space("folders");
  auto top = add_folder(space, "Top", {{"sortOrder", 1}});
  auto first = add_folder(space, "First", {{"sortOrder", 0}});
  auto inner = add_folder(space, "Inner", {{"parentId", top["id"]}});
  add_bookmark(space, "In top", "https://top.example", {{"parentId", top["id"]}});
  add_bookmark(space, "Loose", "https://loose.example");

  auto reply = client().call("get_folders", {{"spaceId", space}});
  ASSERT_TRUE(reply.ok);
  const json& folders = reply.value["folders"];
  EXPECT_EQ(titles(folders), (std::vector<std::string>{"First", "Top", "Inner"}));
  EXPECT_EQ(reply.value["favorites"], 0);
  EXPECT_EQ(folders[1], json({{"id", top["id"]},
                              {"parentId", nullptr},
                              {"title", "Top"},
                              {"sortOrder", 1},
                              {"bookmarkCount", 1},
                              {"folderCount", 1}}));
  EXPECT_EQ(folders[2]["parentId"], top["id"]);
  EXPECT_EQ(reply.value_text.substr(0, 18), R"({"folders":[{"id":)");
  EXPECT_EQ(ok("get_folders", {{"spaceId", new_space()}}), json({{"folders", json::array()}, {"favorites", 0}}));
}

}  // namespace
}  // namespace tessaravine::testing

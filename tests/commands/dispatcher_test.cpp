#include <regex>

#include "tests/commands/command_fixture.h"

namespace tessaravine::testing {
namespace {

class Dispatcher : public CommandTest {};

std::string invalid(const std::string& key, const std::string& cmd, const std::string& text) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + text;
}

TEST_F(Dispatcher, RefusesArgumentsWithTheExactTexts) {
  struct Case {
    std::string cmd;
    json args;
    std::string text;
  };
  const Case cases[] = {
      {"greet", json::object(), invalid("name", "greet", "command greet missing required key name")},
      {"greet", {{"name", 5}}, invalid("name", "greet", "invalid type: integer `5`, expected a borrowed string")},
      {"get_space", {{"id", 5}}, invalid("id", "get_space", "invalid type: integer `5`, expected a string")},
      {"get_space", {{"id", nullptr}}, invalid("id", "get_space", "invalid type: null, expected a string")},
      {"get_space", {{"id", "x"}, {"ID", 1}, {"spaceId", false}}, ""},  // only "id" is read
      {"rename_tag", json::object(),
       invalid("oldName", "rename_tag", "command rename_tag missing required key oldName")},
      {"delete_bookmarks",
       {{"ids", 7}},
       invalid("ids", "delete_bookmarks", "invalid type: integer `7`, expected a sequence")},
      {"delete_bookmarks",
       {{"ids", {"a", 1}}},
       invalid("ids", "delete_bookmarks", "invalid type: integer `1`, expected a string")},
      {"get_all_bookmarks",
       {{"includeFolders", "yes"}, {"spaceId", "s"}},
       invalid("includeFolders", "get_all_bookmarks", "invalid type: string \"yes\", expected a boolean")},
      {"get_all_bookmarks",
       {{"includeFolders", nullptr}},
       invalid("spaceId", "get_all_bookmarks", "command get_all_bookmarks missing required key spaceId")},
      {"create_space", {{"request", json::object()}}, invalid("request", "create_space", "missing field `name`")},
      {"create_space",
       {{"request", 5}},
       invalid("request", "create_space", "invalid type: integer `5`, expected struct CreateSpaceRequest")},
      {"search_bookmarks",
       {{"params", {{"query", "a"}}}},
       invalid("spaceId", "search_bookmarks", "command search_bookmarks missing required key spaceId")},
      {"update_tag",
       {{"tagId", "t"}, {"request", {{"name", 3}}}, {"spaceId", "s"}},
       invalid("request", "update_tag", "invalid type: integer `3`, expected a string")},
      {"move_bookmark",
       {{"id", "x"}, {"request", {{"newSortOrder", 3000000000LL}}}, {"spaceId", "s"}},
       invalid("request", "move_bookmark", "invalid value: integer `3000000000`, expected i32")},
  };
  for (const auto& c : cases) {
    auto reply = client().call(c.cmd, c.args);
    if (c.text.empty()) {
      // Refused by the body, not by the argument reading.
      EXPECT_EQ(reply.value, app_error("NOT_FOUND", "空间不存在")) << c.cmd;
      continue;
    }
    EXPECT_FALSE(reply.ok) << c.cmd << " " << c.args.dump();
    EXPECT_EQ(reply.value, json(c.text)) << c.cmd << " " << c.args.dump();
  }
}

TEST_F(Dispatcher, MatchesNamesExactly) {
  for (const std::string name : {"Greet", "greet ", "get_bookmarks", "", "plugin", "get_ai_config\n"}) {
    EXPECT_EQ(fails(name, {{"name", "Ann"}}), json("Command " + name + " not found")) << name;
  }
  EXPECT_EQ(ok("greet", {{"name", "Ann"}}), json("Hello, Ann! Welcome to Tessaravine!"));
}

TEST_F(Dispatcher, ABodysErrorIsTheCodeAndMessageObject) {
  auto reply = client().call("get_bookmark", {{"id", "no-such-id"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value_text, R"({"code":"NOT_FOUND","message":"Bookmark not found"})");
}

TEST_F(Dispatcher, ABytesPayloadHoldsNoArguments) {
  auto space = client().call_bytes("get_space", {1, 2, 3});
  EXPECT_FALSE(space.ok);
  EXPECT_EQ(space.value,
            json(invalid("id", "get_space",
                         "command get_space expected a value for key id but the IPC call used a bytes payload")));
  // Commands without arguments never look at the payload.
  EXPECT_TRUE(client().call_bytes("get_all_spaces", {1}).ok);
  EXPECT_TRUE(client().call_bytes("get_app_info", {}).ok);
}

TEST_F(Dispatcher, ApplicationInfoAndToken) {
  auto info = client().call("get_app_info");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(
      info.value_text,
      R"({"description":"AI-Powered Local Bookmark Manager","httpPort":19528,"isDev":false,"name":"Tessaravine","version":"1.9.4"})");
  const json token = ok("get_api_token");
  ASSERT_TRUE(token.is_string());
  EXPECT_TRUE(std::regex_match(token.get<std::string>(), std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(ok("get_api_token"), token);
}

// Every command given arguments of the wrong type: the dispatcher refuses
// the first argument in its table order, and nothing in the store changes.
TEST_F(Dispatcher, WrongTypesForEveryCommandChangeNothing) {
  const std::string space = new_space("wrong types");
  auto folder = add_folder(space, "Folder");
  add_bookmark(space, "Kept", "https://kept.example", {{"parentId", folder["id"]}, {"tags", {"keep"}}});
  auto snapshot = [&] {
    return json{ok("get_all_spaces"), ok("get_all_bookmarks", {{"spaceId", space}}),
                ok("get_all_tags", {{"spaceId", space}})};
  };
  const json before = snapshot();

  struct Case {
    std::string cmd;
    std::string first_key;
    std::string expected;
  };
  const Case cases[] = {
      {"get_space", "id", "a string"},
      {"create_space", "request", "struct CreateSpaceRequest"},
      {"update_space", "id", "a string"},
      {"delete_space", "id", "a string"},
      {"reorder_spaces", "spaceIds", "a sequence"},
      {"get_all_tags", "spaceId", "a string"},
      {"rename_tag", "oldName", "a string"},
      {"delete_tag", "name", "a string"},
      {"update_tag", "tagId", "a string"},
      {"cleanup_orphan_tags", "spaceId", "a string"},
      {"get_bookmark", "id", "a string"},
      {"get_all_bookmarks", "includeFolders", "a boolean"},
      {"get_bookmarks_by_parent", "parentId", "a string"},
      {"get_favorites", "spaceId", "a string"},
      {"get_bookmarks_by_tag", "tag", "a string"},
      {"search_bookmarks", "params", "struct SearchParams"},
      {"find_bookmark_by_url", "url", "a string"},
      {"find_bookmark_by_chrome_id", "chromeId", "a string"},
      {"get_bookmark_stats", "spaceId", "a string"},
      {"create_bookmark", "request", "struct CreateBookmarkRequest"},
      {"update_bookmark", "id", "a string"},
      {"toggle_favorite", "id", "a string"},
      {"move_bookmark", "id", "a string"},
      {"delete_bookmark", "id", "a string"},
      {"delete_bookmarks", "ids", "a sequence"},
      {"get_bookmark_tree", "rootId", "a string"},
      {"greet", "name", "a borrowed string"},
  };
  const json keys = {"id",    "request",        "spaceIds", "spaceId", "oldName", "newName", "name",
                     "tagId", "includeFolders", "parentId", "tag",     "params",  "url",     "chromeId",
                     "ids",   "rootId"};
  for (const auto& c : cases) {
    json args = json::object();
    for (const auto& key : keys) args[key.get<std::string>()] = 5;
    EXPECT_EQ(fails(c.cmd, args),
              json(invalid(c.first_key, c.cmd, "invalid type: integer `5`, expected " + c.expected)))
        << c.cmd;
  }
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace tessaravine::testing

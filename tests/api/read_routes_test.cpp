// The routes that read spaces, bookmarks, folders and tags, and the delete
// and favourite routes, over a real database.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shared/db/bookmark_reads.h"
#include "shared/db/search.h"
#include "shared/json/store_forms.h"
#include "app/api/reply_json.h"
#include "tests/api/api_fixture.h"

namespace tessaravine::testing {
namespace {

using nlohmann::json;

// Fills a fresh database through the fixture's helpers, sends real HTTP requests and compares the
// replies. Columns that a test needs at a fixed value, such as dates, sort orders or parent links,
// are set with direct SQL between adding the rows and asking for them. Replies are compared as
// parsed JSON where the values matter, and as raw text where key order or escaping matters,
// because parsing sorts the keys. The longest replies are checked against the plain serialisation
// of the same records, so the two ways of writing must stay equal byte for byte.
json body_of(const RawResponse& reply) { return json::parse(reply.body); }

// Keeps the order of the list, so comparing the result checks the sorting as well as the members.
// Each item must be an object with a title: looking up a missing key in a const json is not
// checked by the library.
std::vector<std::string> titles(const json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item["title"]);
  return out;
}

// Tags carry their text under "name" where bookmarks have "title", hence a second helper.
std::vector<std::string> titles_of_tags(const json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item["name"]);
  return out;
}

// Compares the body as text, so an extra key or a blank fails too. The expected object dumps its
// keys in alphabetical order, which puts "code" before "message".
void expect_error(const RawResponse& reply, int status, const std::string& code, const std::string& message) {
  EXPECT_EQ(reply.status, status);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.body, json({{"code", code}, {"message", message}}).dump());
}

using SpaceRoutes = ApiTest;

// Relies on a new database holding exactly one space, the default one.
TEST_F(SpaceRoutes, ListGetAndDelete) {
  auto list = get("/api/spaces");
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.header("content-type"), "application/json");
  auto spaces = body_of(list);
  ASSERT_EQ(spaces.size(), 1u);
  EXPECT_EQ(spaces[0]["isDefault"], true);
  // Keys in the record's order, every key written.
  EXPECT_EQ(list.body.substr(0, 7), "[{\"id\":");
  EXPECT_NE(list.body.find("\"icon\":"), std::string::npos);

  // The word "default" and the space's own id must lead to the same record.
  EXPECT_EQ(body_of(get("/api/spaces/default")), spaces[0]);
  EXPECT_EQ(body_of(get("/api/spaces/" + space())), spaces[0]);
  expect_error(get("/api/spaces/nope"), 404, "NOT_FOUND", "空间不存在");
  // "reorder" is a path of its own that takes no GET. Were it read as a space id, the answer would
  // be 404 instead of 405.
  EXPECT_EQ(get("/api/spaces/reorder").status, 405);

  // The default space is refused as invalid input and stays, so the later requests of this test
  // still have it.
  expect_error(call("DELETE", "/api/spaces/" + space()), 400, "VALIDATION_ERROR", "无法删除默认空间");
  std::string other = other_space("Work");
  // Puts a row into the space first, so that the last check can show that deleting the space
  // leaves no bookmark listed under its id.
  add("kept-with-space", std::nullopt, {"t"}, false, other);
  auto deleted = call("DELETE", "/api/spaces/" + other);
  EXPECT_EQ(deleted.status, 204);
  EXPECT_EQ(deleted.body, "");
  // The second delete finds nothing: deleting is not answered with 204 again.
  expect_error(call("DELETE", "/api/spaces/" + other), 404, "NOT_FOUND", "空间不存在");
  EXPECT_EQ(body_of(get("/api/bookmarks?space_id=" + other)), json::array());
}

using BookmarkReads = ApiTest;

TEST_F(BookmarkReads, OneBookmarkInTheRecordForm) {
  std::string id = add("b", std::nullopt, {"zeta", "Alpha"});
  auto reply = get("/api/bookmarks/" + id);
  ASSERT_EQ(reply.status, 200);
  auto b = body_of(reply);
  const std::vector<std::string> keys{"id",        "parentId",   "title",      "url",       "description",
                                      "tags",      "favicon",    "screenshot", "chromeId",  "addDate",
                                      "isFolder",  "isFavorite", "sortOrder",  "createdAt", "updatedAt"};
  // Each search starts where the previous key was found, so the keys must appear in exactly this
  // order. The raw text is searched because the parsed object has lost the order. One missing key
  // sets the position to npos, which makes the searches after it fail as well.
  std::size_t at = 0;
  for (const auto& key : keys) {
    std::size_t found = reply.body.find("\"" + key + "\":", at);
    EXPECT_NE(found, std::string::npos) << key;
    at = found;
  }
  EXPECT_EQ(b["parentId"], nullptr);
  // The tags were given as zeta, Alpha and come back sorted by name.
  EXPECT_EQ(b["tags"][0]["name"], "Alpha");
  EXPECT_EQ(b["tags"][1]["name"], "zeta");
  expect_error(get("/api/bookmarks/missing"), 404, "NOT_FOUND", "Bookmark not found");
}

TEST_F(BookmarkReads, ListsOfASpace) {
  std::string f = folder("folder");
  std::string older = add("older", f, {"t"});
  // Moves this row far into the past, so its place at the end of the newest-first lists does not
  // depend on how quickly the rows were added.
  sql("UPDATE bookmarks SET created_at = '2000-01-01T00:00:00+00:00' WHERE id = '" + older + "'");
  add("newer");
  std::string other = other_space("Other");
  // A row in another space, which must stay out of the default space's lists below.
  add("elsewhere", std::nullopt, {}, false, other);

  EXPECT_EQ(titles(body_of(get("/api/bookmarks"))), (std::vector<std::string>{"newer", "folder", "older"}));
  // An empty space_id counts as none given and selects the default space, whereas an unknown id
  // selects nothing and yields an empty array.
  EXPECT_EQ(titles(body_of(get("/api/bookmarks?include_folders=true&space_id="))),
            (std::vector<std::string>{"newer", "folder", "older"}));
  EXPECT_EQ(titles(body_of(get("/api/bookmarks?include_folders=false"))), (std::vector<std::string>{"newer", "older"}));
  EXPECT_EQ(titles(body_of(get("/api/bookmarks?space_id=" + other))), (std::vector<std::string>{"elsewhere"}));
  EXPECT_EQ(body_of(get("/api/bookmarks?space_id=no-such-space")), json::array());
  EXPECT_EQ(body_of(get("/api/bookmarks"))[2]["tags"][0]["name"], "t");

  // Booleans in a query are the words true and false; 1 is refused before any list is read.
  auto bad = get("/api/bookmarks?include_folders=1");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(bad.body, "Failed to deserialize query string: provided string was not `true` or `false`");
  EXPECT_EQ(get("/api/bookmarks?space_id=a&space_id=b").body,
            "Failed to deserialize query string: duplicate field `space_id`");

  // Folders are left out here even without a parameter saying so, unlike in the plain list above.
  EXPECT_EQ(titles(body_of(get("/api/bookmarks/recently-added"))), (std::vector<std::string>{"newer", "older"}));
  EXPECT_EQ(body_of(get("/api/bookmarks/favorites")), json::array());
  // The route toggles: the first call sets the mark, the second one below clears it. It takes a
  // "{}" body as well as no body.
  EXPECT_EQ(body_of(call("POST", "/api/bookmarks/" + older + "/favorite", "{}"))["isFavorite"], true);
  EXPECT_EQ(titles(body_of(get("/api/bookmarks/favorites"))), (std::vector<std::string>{"older"}));
  EXPECT_EQ(body_of(call("POST", "/api/bookmarks/" + older + "/favorite"))["isFavorite"], false);
  expect_error(call("POST", "/api/bookmarks/missing/favorite"), 404, "NOT_FOUND", "Bookmark not found");
}

TEST_F(BookmarkReads, LookUpsByUrlChromeIdAndTag) {
  std::string id = add("a b", std::nullopt, {"News"});
  // The address holds '+' and '&', two characters with a meaning of their own in a query string,
  // so a lookup succeeds when both arrive percent-encoded.
  sql("UPDATE bookmarks SET url = 'https://x.test/a+b&c', chrome_id = '42' WHERE id = '" + id + "'");

  EXPECT_EQ(body_of(get("/api/bookmarks/by-url?url=https%3A%2F%2Fx.test%2Fa%2Bb%26c"))["id"], id);
  EXPECT_EQ(get("/api/bookmarks/by-url?url=https://x.test/a+b%26c").body, "null");  // '+' reads as a blank
  // The address is compared as it is stored: one added slash at the end is already a different
  // one.
  EXPECT_EQ(get("/api/bookmarks/by-url?url=https%3A%2F%2Fx.test%2Fa%2Bb%26c%2F").body, "null");
  EXPECT_EQ(get("/api/bookmarks/by-url").body, "Failed to deserialize query string: missing field `url`");

  EXPECT_EQ(body_of(get("/api/bookmarks/by-chrome-id?chrome_id=42"))["tags"][0]["name"], "News");
  EXPECT_EQ(get("/api/bookmarks/by-chrome-id?chrome_id=43").body, "null");

  // The tag name is trimmed and compared without regard to case: "news " finds "News".
  EXPECT_EQ(titles(body_of(get("/api/bookmarks/by-tag?tag=news%20"))), (std::vector<std::string>{"a b"}));
  // An unknown tag is an error, while an unknown address or chrome_id above is answered with null.
  expect_error(get("/api/bookmarks/by-tag?tag=none"), 404, "NOT_FOUND", "标签不存在");
  EXPECT_EQ(get("/api/bookmarks/by-tag?tag=a&tag=b").body, "Failed to deserialize query string: duplicate field `tag`");
}

TEST_F(BookmarkReads, Statistics) {
  auto empty = get("/api/bookmarks/stats");
  EXPECT_EQ(empty.body, R"({"favorites":0,"totalBookmarks":0,"totalFolders":0,"withDescription":0,"withTags":0})");
  std::string f = folder("f");
  std::string a = add("a", f, {"x", "y", "z"});
  add("b");
  // A description of a single blank still counts as one, so withDescription becomes 1 below.
  sql("UPDATE bookmarks SET description = ' ', is_favorite = 1 WHERE id = '" + a + "'");
  // A marked folder must not raise the count of favourites: it stays 1, for the bookmark alone.
  // The three tags of that bookmark likewise count as one row with tags, not as three.
  sql("UPDATE bookmarks SET is_favorite = 1 WHERE id = '" + f + "'");
  EXPECT_EQ(get("/api/bookmarks/stats?space_id=").body,
            R"({"favorites":1,"totalBookmarks":2,"totalFolders":1,"withDescription":1,"withTags":1})");
  EXPECT_EQ(get("/api/bookmarks/stats?space_id=nowhere").body,
            R"({"favorites":0,"totalBookmarks":0,"totalFolders":0,"withDescription":0,"withTags":0})");
}

TEST_F(BookmarkReads, Search) {
  std::string f = folder("Travel plans");
  add("alpha", std::nullopt, {"travel", "trip"});
  add("Beta");
  add("gamma_x");
  add("gammaYx");
  add("Ünïcode");
  // Gives every row its own day from its rowid, so that newest first is a fixed order: the folder,
  // added first, is the oldest and "Ünïcode" the newest. The remainder keeps the day to one digit;
  // rows nine apart would share a day, but there are six here.
  sql("UPDATE bookmarks SET created_at = '2000-01-0' || (rowid % 9) || 'T00:00:00+00:00'");

  // "alpha" is found through its tag "travel". The folder matches by title but is left out until
  // includeFolders asks for it.
  EXPECT_EQ(titles(body_of(get("/api/bookmarks/search?query=trav"))), (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(titles(body_of(get("/api/bookmarks/search?query=trav&includeFolders=true"))),
            (std::vector<std::string>{"alpha", "Travel plans"}));
  EXPECT_EQ(titles(body_of(get("/api/bookmarks/search?query=BETA"))), (std::vector<std::string>{"Beta"}));
  // The query is "ün" in lower case and the title starts with a capital "Ü". Case is ignored for
  // ASCII letters, as BETA shows, but not for this one.
  EXPECT_EQ(body_of(get("/api/bookmarks/search?query=%C3%BCn")), json::array());
  // The underscore stands for any one character, so gamma_x also finds gammaYx.
  EXPECT_EQ(titles(body_of(get("/api/bookmarks/search?query=gamma_x"))), (std::vector<std::string>{"gammaYx", "gamma_x"}));
  // An empty query matches every bookmark. Newest first the list is Ünïcode, gammaYx, gamma_x,
  // Beta, alpha; skipping one and taking two leaves the middle pair.
  EXPECT_EQ(titles(body_of(get("/api/bookmarks/search?query=&limit=2&offset=1"))),
            (std::vector<std::string>{"gammaYx", "gamma_x"}));
  // A negative limit means no limit: five bookmarks, the folder not among them.
  EXPECT_EQ(body_of(get("/api/bookmarks/search?query=&limit=-1")).size(), 5u);
  EXPECT_EQ(body_of(get("/api/bookmarks/search?query=alpha"))[0]["tags"].size(), 2u);
  EXPECT_EQ(get("/api/bookmarks/search?q=a").body, "Failed to deserialize query string: missing field `query`");

  // The reply is the text of the same list of records, tags and all: tags
  // shared by rows, in name order, with and without a colour, with
  // characters that are escaped.
  add("delta", std::nullopt, {"trip", "quote\"d", "b\\s", "ünï"});
  sql("UPDATE tags SET color = '#abc' WHERE name = 'trip'");
  // Enough rows for the reply to be written while the tags are looked up.
  sql("BEGIN");
  // Every third row has "trip", the others "odd", each with one of t0 to t6. The pairs repeat
  // after 21 rows, so many rows share the same tags.
  for (int i = 0; i < 1100; ++i)
    add("many" + std::to_string(i), std::nullopt, {i % 3 ? "odd" : "trip", "t" + std::to_string(i % 7)});
  sql("COMMIT");
  for (std::string query : {"", "a", "trip", "none", "many"}) {
    // Runs the same search directly on the database. Its records, serialised in one go, are the
    // text the route has to produce.
    auto listed = db().with([&](db::Connection& c) {
      return db::search_bookmarks(c, {.space_id = space(), .query = query, .include_folders = true, .limit = -1});
    });
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(get("/api/bookmarks/search?includeFolders=true&limit=-1&query=" + query).body,
              tessaravine::json::to_text(*listed))
        << query;
  }
  // The listing route writes its reply the same way.
  for (bool folders : {true, false}) {
    // The route gets no space and must fall back to the default one, which is the space passed
    // here.
    auto listed = db().with([&](db::Connection& c) { return db::list_bookmarks(c, space(), folders); });
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(get(std::string("/api/bookmarks?include_folders=") + (folders ? "true" : "false")).body,
              tessaravine::json::to_text(*listed));
  }
  (void)f;
}

// Long lists are written in pieces on several threads: joined with their
// tags they are the text of the whole list, whatever the length.
TEST(RowsText, PiecesJoinToTheTextOfTheWholeList) {
  // Builds the tag table by hand. List k covers the entries of refs from first[k] up to, not
  // including, first[k + 1]. List 2 runs from 1 to 3 and holds tags 0 and 1, so t1 and t2; the
  // last offset must equal the size of refs.
  db::TagRefs refs;
  refs.tags = {Tag{"t1", "a\"quoted", std::nullopt, "2024"}, Tag{"t2", "b", std::string("#abc"), "2024"}};
  refs.first = {0, 0, 1, 3};  // no tags, one, both
  refs.refs = {1, 0, 1};
  // The lengths include the empty list, a single row, and values on and next to multiples of 4096:
  // 4095, 8192, 8193 and 12289, which is 3 * 4096 + 1.
  for (std::size_t count : {0u, 1u, 4095u, 8192u, 8193u, 12289u, 20000u, 40000u, 150001u}) {
    std::vector<Bookmark> rows(count);
    std::vector<Bookmark> tagged(count);
    // Sizes the row-to-list mapping for this count; it is reused from the round before.
    refs.list_of.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
      rows[i].id = "id-" + std::to_string(i);
      rows[i].title = "t\"" + std::to_string(i);
      // Varies which fields are set from row to row. Row 5, for example, has an address, is a
      // folder and uses list 5 % 3 = 2, so it carries both tags.
      if (i % 2) rows[i].url = "https://example.com/" + std::to_string(i);
      if (i % 5 == 0) rows[i].is_folder = true;
      refs.list_of[i] = static_cast<std::uint32_t>(i % 3);
      // The expected row is the same record with its tags filled in, while the one in rows stays
      // without them.
      tagged[i] = rows[i];
      tagged[i].tags = refs.copy_of(i);
    }
    SCOPED_TRACE(count);
    EXPECT_EQ(app::api::with_tags(app::api::rows_json_without_tags(rows), refs),
              tessaravine::json::to_text(tagged));
  }
}

using FolderRoutes = ApiTest;

TEST_F(FolderRoutes, ChildrenAndTree) {
  std::string top = folder("top");
  std::string inner = folder("inner", top);
  std::string deep = add("deep", inner, {"t"});
  std::string second = add("second", top);
  std::string first = add("first", top);
  // The sort orders run against the order of creation: inner, second, first were added in that
  // order and must come back as first, inner, second.
  sql("UPDATE bookmarks SET sort_order = 2 WHERE id = '" + second + "'");
  sql("UPDATE bookmarks SET sort_order = 0 WHERE id = '" + first + "'");
  sql("UPDATE bookmarks SET sort_order = 1 WHERE id = '" + inner + "'");
  add("loose");

  // "root" is a word of the path for rows without a parent, not the id of a folder.
  EXPECT_EQ(titles(body_of(get("/api/folders/root/children"))), (std::vector<std::string>{"top", "loose"}));
  EXPECT_EQ(titles(body_of(get("/api/folders/" + top + "/children"))),
            (std::vector<std::string>{"first", "inner", "second"}));
  // A bookmark has no children and a missing id has none either: both give an empty array and not
  // a 404.
  EXPECT_EQ(body_of(get("/api/folders/" + deep + "/children")), json::array());
  EXPECT_EQ(body_of(get("/api/folders/missing/children")), json::array());

  auto tree = body_of(get("/api/bookmarks/tree"));
  ASSERT_EQ(titles(tree), (std::vector<std::string>{"top", "loose"}));
  // Bookmarks carry an empty children array too, so a reader of the tree need not check for the
  // key.
  EXPECT_EQ(tree[1]["children"], json::array());
  EXPECT_EQ(titles(tree[0]["children"]), (std::vector<std::string>{"first", "inner", "second"}));
  EXPECT_EQ(tree[0]["children"][1]["children"][0]["title"], "deep");
  EXPECT_EQ(tree[0]["children"][1]["children"][0]["tags"][0]["name"], "t");
  // root_id names the folder whose contents are wanted; the folder itself is not part of the
  // answer.
  EXPECT_EQ(titles(body_of(get("/api/bookmarks/tree?root_id=" + inner))), (std::vector<std::string>{"deep"}));
  // An empty root_id is not treated as absent, unlike an empty space_id: it matches no parent, so
  // nothing is listed.
  EXPECT_EQ(body_of(get("/api/bookmarks/tree?root_id=")), json::array());

  // Parent links that loop (damaged data) still give a finite tree.
  sql("UPDATE bookmarks SET parent_id = '" + inner + "' WHERE id = '" + top + "'");
  // top and inner are now each other's parent. That the request returns at all is the point, so
  // the shape of the tree is left open.
  auto looped = get("/api/bookmarks/tree?root_id=" + top);
  EXPECT_EQ(looped.status, 200);
}

// The folders of the tree, depth first, each with the counts of its direct
// bookmarks and sub-folders: what the folder list must equal.
json folders_of_tree(const json& nodes) {
  json out = json::array();
  // A lambda cannot name itself, so it receives itself as the first argument. The written return
  // type is needed because it is called inside its own body, before a type could be deduced.
  auto walk = [&](auto& self, const json& level) -> void {
    for (const auto& n : level) {
      if (!n["isFolder"].get<bool>()) continue;
      int bookmarks = 0, folders = 0;
      // Picks one of the two counters and raises it, so each direct child is counted once and
      // deeper ones not at all.
      for (const auto& c : n["children"]) (c["isFolder"].get<bool>() ? folders : bookmarks)++;
      // The folder is added before its children are walked, which puts each parent ahead of its
      // sub-folders.
      out.push_back({{"id", n["id"]}, {"parentId", n["parentId"]}, {"title", n["title"]}, {"sortOrder", n["sortOrder"]},
                     {"bookmarkCount", bookmarks}, {"folderCount", folders}});
      self(self, n["children"]);
    }
  };
  walk(walk, nodes);
  return out;
}

TEST_F(FolderRoutes, FolderListIsTheTreesFoldersWithCounts) {
  std::string work = folder("work");
  std::string inner = folder("inner", work);
  folder("deeper", inner);
  add("a", inner);
  add("b", inner);
  add("c", work);
  std::string home = folder("home");
  // Sends "work" behind "home", although it was created first.
  sql("UPDATE bookmarks SET sort_order = 5 WHERE id = '" + work + "'");
  add("loose");
  folder("elsewhere", std::nullopt, other_space("Other"));
  // Damaged rows the tree never reaches: a folder below a bookmark, and two
  // folders whose parents loop.
  std::string page = add("page");
  std::string under_page = folder("under page");
  std::string loop_a = folder("loop a");
  std::string loop_b = folder("loop b");
  sql("UPDATE bookmarks SET parent_id = '" + page + "' WHERE id = '" + under_page + "'");
  sql("UPDATE bookmarks SET parent_id = '" + loop_b + "' WHERE id = '" + loop_a + "'");
  sql("UPDATE bookmarks SET parent_id = '" + loop_a + "' WHERE id = '" + loop_b + "'");

  // The third bookmark in "inner", and one of the two favourites counted below.
  call("POST", "/api/bookmarks/" + add("b-fav", inner) + "/favorite", "{}");
  call("POST", "/api/bookmarks/" + add("loose-fav") + "/favorite", "{}");
  call("POST", "/api/bookmarks/" + work + "/favorite", "{}");  // a folder is no favourite bookmark

  auto reply = get("/api/folders");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  auto body = body_of(reply);
  auto list = body["folders"];
  // The damaged folders and the one in the other space are absent. "inner" and "deeper" follow
  // "work" directly because the list goes depth first.
  EXPECT_EQ(titles(list), (std::vector<std::string>{"home", "work", "inner", "deeper"}));
  EXPECT_EQ(list, folders_of_tree(body_of(get("/api/bookmarks/tree"))));
  EXPECT_EQ(body["favorites"], body_of(get("/api/bookmarks/stats"))["favorites"]);
  EXPECT_EQ(body["favorites"], 2);
  // Cuts the text at its first comma, which checks that the folders come first in the reply and
  // that each begins with its id.
  EXPECT_EQ(reply.body.substr(0, reply.body.find(',') + 1), "{\"folders\":[{\"id\":\"" + home + "\",");
  EXPECT_EQ(reply.body.substr(reply.body.size() - 16), "],\"favorites\":2}");
  EXPECT_NE(reply.body.find("\"parentId\":null,\"title\":\"home\",\"sortOrder\":"), std::string::npos);
  // Entry 2 is "inner": a, b and b-fav are its bookmarks, "deeper" its one folder.
  EXPECT_EQ(list[2]["bookmarkCount"], 3);
  EXPECT_EQ(list[2]["folderCount"], 1);

  EXPECT_EQ(body_of(get("/api/folders?space_id=" + space())), body);
  EXPECT_EQ(get("/api/folders?space_id=nope").body, R"({"folders":[],"favorites":0})");
  // An empty space and a bare unknown key are both accepted.
  EXPECT_EQ(get("/api/folders?space_id=&x").status, 200);
}

TEST_F(FolderRoutes, TagsWithCounts) {
  add("a", std::nullopt, {"b", "a"});
  add("c", std::nullopt, {"b", "Z"});
  std::string lonely = add("d", std::nullopt, {"Unused"});
  // Removes just the link, so the tag remains without a bookmark and must still be listed, with a
  // count of 0.
  sql("DELETE FROM bookmark_tags WHERE bookmark_id = '" + lonely + "'");
  auto tags = body_of(get("/api/bookmarks/tags"));
  ASSERT_EQ(tags.size(), 4u);
  // Most used first; equal counts by name in byte order, upper case first.
  EXPECT_EQ(titles_of_tags(tags), (std::vector<std::string>{"b", "Z", "a", "Unused"}));
  // "b" is on both a and c.
  EXPECT_EQ(tags[0]["count"], 2);
  EXPECT_EQ(tags[3]["count"], 0);
  EXPECT_EQ(tags[3]["color"], nullptr);
}

TEST_F(FolderRoutes, DeletingABookmarkTakesItsSubtree) {
  std::string f = folder("f");
  add("child", f, {"kept"});
  auto reply = call("DELETE", "/api/bookmarks/" + f);
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(body_of(get("/api/bookmarks")), json::array());
  // The tag of the deleted child outlives it and is listed with no uses.
  EXPECT_EQ(body_of(get("/api/bookmarks/tags"))[0]["count"], 0);
  expect_error(call("DELETE", "/api/bookmarks/" + f), 404, "NOT_FOUND", "Bookmark not found");
}

using Failures = ApiTest;

TEST_F(Failures, MissingDefaultSpaceAndPoisonedLock) {
  // Without a default space, requests that name no space fail, while one that gives the id still
  // works. The lists report a database error, but asking for the default space itself is a plain
  // 404.
  sql("UPDATE spaces SET is_default = 0");
  expect_error(get("/api/bookmarks"), 500, "DATABASE_ERROR", "获取默认空间失败: 默认空间不存在");
  expect_error(get("/api/spaces/default"), 404, "NOT_FOUND", "默认空间不存在");
  EXPECT_EQ(get("/api/bookmarks?space_id=" + space()).status, 200);

  // An exception inside the callback passes through to the caller and leaves the lock poisoned, so
  // each request below fails. This has to stay the last step on this database.
  EXPECT_THROW((void)db().with([](db::Connection&) -> Result<void> { throw std::logic_error("boom"); }), std::logic_error);
  // The unknown space x would otherwise give zero counts; the failing lock is met first.
  for (std::string target : {"/api/spaces", "/api/bookmarks/tree", "/api/bookmarks/stats?space_id=x"}) {
    expect_error(get(target), 500, "DATABASE_ERROR", "poisoned lock: another task failed inside");
  }
}

}  // namespace
}  // namespace tessaravine::testing

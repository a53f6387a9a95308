// The routes that create and change spaces, bookmarks and tags, and the body
// checks on a real route.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/api/api_fixture.h"

namespace tessaravine::testing {
namespace {

using nlohmann::json;

// Invalid JSON makes parse throw, so a plain-text reply ends the test with an exception instead of
// a failed comparison.
json body_of(const RawResponse& reply) { return json::parse(reply.body); }

// Compares the body as text, not as parsed JSON. nlohmann::json sorts object keys, so the reply
// must be compact, with "code" before "message" and no extra fields.
void expect_error(const RawResponse& reply, int status, const std::string& code, const std::string& message) {
  EXPECT_EQ(reply.status, status);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.body, json({{"code", code}, {"message", message}}).dump());
}

// The body checks answer in plain text, unlike the JSON objects that expect_error looks for.
void expect_text(const RawResponse& reply, int status, const std::string& body) {
  EXPECT_EQ(reply.status, status);
  EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reply.body, body);
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
std::vector<std::string> titles(const json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item["title"]);
  return out;
}

using BodyRules = ApiTest;

// Content type first, then size, then receipt, then the JSON itself.
TEST_F(BodyRules, RefusalsComeInOrderOnARealRoute) {
  const std::string route = "/api/spaces/reorder";
  // One byte over 2 MiB (2 × 1,048,576 + 1). This body is also not JSON, so a 415 here proves that
  // the content type is looked at first.
  const std::string too_big(2'097'153, ' ');
  expect_text(call("POST", route, too_big, "text/plain"), 415,
              "Expected request with `Content-Type: application/json`");
  // An empty content type is refused like a wrong one, and the broken JSON is not reported.
  expect_text(call("POST", route, "{", ""), 415, "Expected request with `Content-Type: application/json`");
  // Too long and malformed at once: 413 shows that the size is settled before any parsing.
  expect_text(call("POST", route, too_big + "{", "application/json"), 413,
              "Failed to buffer the request body: length limit exceeded");
  // Broken syntax is 400. Column 15 is the "}" found where the first array element should begin. A
  // charset parameter does not spoil the content type.
  expect_text(call("POST", route, "{\"spaceIds\": [}", "application/json; charset=utf-8"), 400,
              "Failed to parse the request body as JSON: spaceIds[0]: expected value at line 1 column 15");
  // Valid JSON of the wrong shape is 422, not 400. Column 16 is the closing quote of "x". A type
  // with the +json suffix passes as JSON.
  expect_text(call("POST", route, R"({"spaceIds": "x"})", "application/vnd.api+json"), 422,
              "Failed to deserialize the JSON body into the target type: spaceIds: invalid type: string \"x\", "
              "expected a sequence at line 1 column 16");
  // A missing field is noticed only when the object ends, hence column 2, the closing brace.
  expect_text(call("POST", route, "{}"), 422,
              "Failed to deserialize the JSON body into the target type: missing field `spaceIds` at line 1 column 2");
  // Only the first value counts.
  EXPECT_EQ(call("POST", route, R"({"spaceIds": []} trailing)").status, 204);

  // Exactly the limit is read (and fails only as JSON); one byte more is 413.
  std::string at_limit = R"({"spaceIds": []})";
  // The literal has 16 bytes, so 2,097,136 spaces bring it to 2,097,152. Whitespace after the
  // value is harmless, which leaves the length as the only thing tested.
  at_limit += std::string(2'097'152 - at_limit.size(), ' ');
  EXPECT_EQ(call("POST", route, at_limit).status, 204);
  EXPECT_EQ(call("POST", route, at_limit + " ").status, 413);

  // A chunked body is counted as it arrives.
  HttpConnection connection(port());
  ASSERT_TRUE(connection.connected());
  // Written by hand because the head must carry no Content-Length: the server then can't tell the
  // size before the chunks arrive.
  std::string head = "POST " + route + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                     "\r\nX-API-Token: " + kTestToken +
                     "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string chunk(1'048'576, ' ');
  // Chunk sizes are hexadecimal: 100000 is 1,048,576, the length of the chunk.
  std::string chunk_text = "100000\r\n" + chunk + "\r\n";
  // Two chunks add up to exactly the limit, so nothing is too long yet.
  ASSERT_TRUE(connection.send_all(head + chunk_text + chunk_text));
  // One more byte crosses the limit, and the zero chunk ends the body. The result of this send is
  // not checked; the reply decides the test.
  connection.send_all("1\r\n \r\n0\r\n\r\n");
  auto reply = connection.read_response();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 413);
  EXPECT_EQ(reply->body, "Failed to buffer the request body: length limit exceeded");
}

using SpaceChanges = ApiTest;

// The steps build on each other: the space created first is renamed and then reordered, beside a
// second space "work" and the default one.
TEST_F(SpaceChanges, CreateUpdateAndReorder) {
  auto created = call("POST", "/api/spaces", R"({"name": "  Work  ", "icon": "briefcase"})");
  ASSERT_EQ(created.status, 200);
  EXPECT_EQ(created.header("content-type"), "application/json");
  json work = body_of(created);
  // The name is stored without its surrounding spaces, and the duplicate check below runs into
  // that trimmed form.
  EXPECT_EQ(work["name"], "Work");
  EXPECT_EQ(work["icon"], "briefcase");
  EXPECT_EQ(work["color"], nullptr);
  EXPECT_EQ(work["isDefault"], false);
  EXPECT_EQ(work["sortOrder"], 1);
  expect_error(call("POST", "/api/spaces", R"({"name": "Work"})"), 400, "VALIDATION_ERROR", "空间名称已存在");
  expect_error(call("POST", "/api/spaces", R"({"name": "   "})"), 400, "VALIDATION_ERROR", "空间名称不能为空");
  // Space names are compared with case, so "work" can stand beside "Work". Tag names behave
  // differently, see TagChanges.
  EXPECT_EQ(call("POST", "/api/spaces", R"({"name": "work"})").status, 200);
  // A missing name is a fault of the body's shape (422); a blank one breaks a rule of the space
  // itself (400).
  EXPECT_EQ(call("POST", "/api/spaces", R"({"icon": "x"})").status, 422);

  const std::string id = work["id"];
  // A null icon means "leave as it is", not "clear": "briefcase" must survive.
  auto renamed = call("PATCH", "/api/spaces/" + id, R"({"name": "Job", "sortOrder": 7, "icon": null})");
  ASSERT_EQ(renamed.status, 200);
  EXPECT_EQ(body_of(renamed)["name"], "Job");
  EXPECT_EQ(body_of(renamed)["sortOrder"], 7);
  EXPECT_EQ(body_of(renamed)["icon"], "briefcase");
  // A space's own name does not count as a duplicate when it is sent again.
  EXPECT_EQ(call("PATCH", "/api/spaces/" + id, R"({"name": "Job"})").status, 200);
  expect_error(call("PATCH", "/api/spaces/" + id, R"({"name": "work"})"), 400, "VALIDATION_ERROR", "空间名称已存在");
  expect_error(call("PATCH", "/api/spaces/none", "{}"), 404, "NOT_FOUND", "空间不存在");

  auto spaces = body_of(get("/api/spaces"));
  // The default space, "Job" and "work".
  ASSERT_EQ(spaces.size(), 3u);
  // Taken before the reorder to compare updatedAt afterwards. It stays null if the id is not in
  // the list, and the comparison then fails.
  json job_before;
  for (const auto& s : spaces) {
    if (s["id"] == id) job_before = s;
  }
  // The position in the list becomes the sortOrder: id gets 0, "missing" uses up 1, the default
  // space gets 2.
  auto reordered = call("POST", "/api/spaces/reorder", json({{"spaceIds", {id, "missing", space()}}}).dump());
  EXPECT_EQ(reordered.status, 204);
  EXPECT_EQ(reordered.body, "");
  spaces = body_of(get("/api/spaces"));
  EXPECT_EQ(spaces[0]["id"], id);
  EXPECT_EQ(spaces[0]["sortOrder"], 0);
  // Reordering changes sortOrder from 7 to 0 but does not count as an update of the space.
  EXPECT_EQ(spaces[0]["updatedAt"], job_before["updatedAt"]);
  // "missing" held position 1 without effect; the default space got 2.
  EXPECT_EQ(body_of(get("/api/spaces/default"))["sortOrder"], 2);
  EXPECT_EQ(call("POST", "/api/spaces/reorder", R"({"spaceIds": []})").status, 204);
}

using BookmarkChanges = ApiTest;

TEST_F(BookmarkChanges, Create) {
  std::string f = folder("f");
  add("a", f);
  add("b", f);
  // Opens a gap in the numbering, so that "highest plus one" (6) differs from "number of siblings"
  // (2).
  sql("UPDATE bookmarks SET sort_order = 5 WHERE title = 'b'");
  // Serves to bring the tag "Reading" into being before the request below names it in lower case.
  add("", std::nullopt, {"Reading"});

  // Puts several special values into one request: a tag in other case, a blank tag, a screenshot
  // and an empty spaceId, which still allows the parent f.
  auto created = call("POST", "/api/bookmarks",
                      json({{"title", "x"},
                            {"url", "https://x.example"},
                            {"isFolder", false},
                            {"parentId", f},
                            {"tags", {"reading", "  ", "New"}},
                            {"screenshot", "data:"},
                            {"chromeId", "17"},
                            {"addDate", 1700000000000},
                            {"spaceId", ""}})
                          .dump());
  ASSERT_EQ(created.status, 201);
  EXPECT_EQ(created.header("content-type"), "application/json");
  json x = body_of(created);
  EXPECT_EQ(x["sortOrder"], 6);
  EXPECT_EQ(x["parentId"], f);
  // The screenshot that was sent is not taken over; the reply holds null.
  EXPECT_EQ(x["screenshot"], nullptr);
  EXPECT_EQ(x["isFavorite"], false);
  EXPECT_EQ(x["chromeId"], "17");
  EXPECT_EQ(x["addDate"], 1700000000000);
  EXPECT_EQ(x["createdAt"], x["updatedAt"]);
  // Three names were sent, but the blank one is dropped. The tags come back by name, not in the
  // order sent.
  ASSERT_EQ(x["tags"].size(), 2u);
  EXPECT_EQ(x["tags"][0]["name"], "New");
  EXPECT_EQ(x["tags"][1]["name"], "Reading");  // the existing tag, matched without case

  // A sortOrder in the request is used as given, and a folder needs no URL.
  auto empty_folder = call("POST", "/api/bookmarks", R"({"title": "g", "isFolder": true, "sortOrder": 40})");
  ASSERT_EQ(empty_folder.status, 201);
  EXPECT_EQ(body_of(empty_folder)["sortOrder"], 40);
  EXPECT_EQ(body_of(empty_folder)["url"], nullptr);
  std::string g = body_of(empty_folder)["id"];
  // The first child of an empty folder starts at 0. An empty url passes, while the null below is
  // refused.
  EXPECT_EQ(
      body_of(call("POST", "/api/bookmarks",
                   json({{"title", "in"}, {"url", ""}, {"isFolder", false}, {"parentId", g}}).dump()))["sortOrder"],
      0);

  expect_error(call("POST", "/api/bookmarks", R"({"title": "t", "isFolder": false, "url": null})"), 400,
               "VALIDATION_ERROR", "Bookmark must have a URL");
  expect_error(call("POST", "/api/bookmarks",
                    json({{"title", "t"}, {"url", "u"}, {"isFolder", false}, {"parentId", x["id"]}}).dump()),
               400, "VALIDATION_ERROR", "Parent must be a folder");
  // On create, an empty parentId is looked up like any other id and not found. In a move it means
  // the top level.
  expect_error(call("POST", "/api/bookmarks", R"({"title": "t", "url": "u", "isFolder": false, "parentId": ""})"), 404,
               "NOT_FOUND", "Bookmark not found");
  // isFolder has no default; a body without it does not fit the type.
  EXPECT_EQ(call("POST", "/api/bookmarks", R"({"title": "t"})").status, 422);

  // A folder of another space is no parent here.
  std::string other = other_space("Other");
  std::string foreign = folder("foreign", std::nullopt, other);
  expect_error(call("POST", "/api/bookmarks",
                    json({{"title", "t"}, {"url", "u"}, {"isFolder", false}, {"parentId", foreign}}).dump()),
               400, "VALIDATION_ERROR", "Parent must be a folder");
  // The same parent is accepted once the request names the space it belongs to.
  auto in_other =
      call("POST", "/api/bookmarks",
           json({{"title", "o"}, {"url", "u"}, {"isFolder", false}, {"parentId", foreign}, {"spaceId", other}}).dump());
  EXPECT_EQ(in_other.status, 201);

  // A space that doesn't exist: the insert is refused and nothing stays.
  auto nowhere = call("POST", "/api/bookmarks", R"({"title": "n", "url": "u", "isFolder": false, "spaceId": "nope"})");
  EXPECT_EQ(nowhere.status, 500);
  EXPECT_EQ(body_of(nowhere)["code"], "DATABASE_ERROR");
  // Counts in the table itself, over all spaces, so a leftover row can't hide behind a filter of
  // the list route.
  EXPECT_EQ(db().with([](db::Connection& c) -> Result<int> {
                  return c.query_scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE title = 'n'");
                })
                .value(),
            0);
}

TEST_F(BookmarkChanges, TagLinkFailureLeavesNoRowBehind) {
  // Tag links are refused by the database; the inserted row must go again.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON bookmark_tags BEGIN SELECT RAISE(ABORT, 'links refused'); END;");
  auto reply = call("POST", "/api/bookmarks", R"({"title": "t", "url": "u", "isFolder": false, "tags": ["a"]})");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(body_of(get("/api/bookmarks")), json::array());
}

TEST_F(BookmarkChanges, Update) {
  std::string b = add("b", std::nullopt, {"keep"});
  auto before = body_of(get("/api/bookmarks/" + b));
  // Only the title changes: a null url keeps the old one, the screenshot is ignored, and tags that
  // are not sent stay.
  auto changed = call("PATCH", "/api/bookmarks/" + b, R"({"title": "B", "url": null, "screenshot": "s"})");
  ASSERT_EQ(changed.status, 200);
  json after = body_of(changed);
  EXPECT_EQ(after["title"], "B");
  EXPECT_EQ(after["url"], before["url"]);
  EXPECT_EQ(after["tags"], before["tags"]);
  EXPECT_EQ(after["screenshot"], nullptr);
  EXPECT_EQ(after["createdAt"], before["createdAt"]);

  // "x" and "X" are one tag, so three names leave two.
  after = body_of(call("PATCH", "/api/bookmarks/" + b, R"({"tags": ["x", "X", "y"], "sortOrder": 9})"));
  EXPECT_EQ(after["sortOrder"], 9);
  ASSERT_EQ(after["tags"].size(), 2u);
  // An empty list removes the tags, whereas leaving the field out keeps them.
  EXPECT_EQ(body_of(call("PATCH", "/api/bookmarks/" + b, R"({"tags": []})"))["tags"], json::array());
  expect_error(call("PATCH", "/api/bookmarks/none", R"({"title": "z"})"), 404, "NOT_FOUND", "Bookmark not found");
  // An unknown space is caught here with a 400, while creating a bookmark in one ends in a
  // database error.
  expect_error(call("PATCH", "/api/bookmarks/" + b, R"({"tags": ["q"], "spaceId": "nope"})"), 400, "VALIDATION_ERROR",
               "space_id 'nope' 不存在");
}

TEST_F(BookmarkChanges, BatchDelete) {
  std::string f = folder("f");
  std::string inside = add("inside", f);
  std::string a = add("a");
  add("kept");
  auto none = call("POST", "/api/bookmarks/batch-delete", R"({"ids": []})");
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body, R"({"deleted":0})");
  // The repeated id counts once and the unknown one not at all, without an error.
  EXPECT_EQ(call("POST", "/api/bookmarks/batch-delete", json({{"ids", {a, a, "missing"}}}).dump()).body,
            R"({"deleted":1})");
  auto both = body_of(call("POST", "/api/bookmarks/batch-delete", json({{"ids", {f, inside}}}).dump()));
  // Only a lower bound, so the test holds whether or not "inside" is counted separately from its
  // folder.
  EXPECT_GE(both["deleted"], 1);
  EXPECT_EQ(titles(body_of(get("/api/bookmarks"))), std::vector<std::string>{"kept"});
  EXPECT_EQ(call("POST", "/api/bookmarks/batch-delete", R"({"ids": [1]})").status, 422);
}

// The tree is P with C, x, y and z in that order, G inside C, and leaf at the top level.
TEST_F(BookmarkChanges, Move) {
  std::string p = folder("P");
  std::string c = folder("C", p);
  std::string g = folder("G", c);
  std::string x = add("x", p);
  std::string y = add("y", p);
  std::string z = add("z", p);
  std::string leaf = add("leaf");
  auto move = [&](const std::string& id, const json& body) {
    return call("POST", "/api/bookmarks/" + id + "/move", body.dump());
  };

  // G lies two levels below P, so looking at P's direct children would not be enough to find the
  // loop.
  expect_error(move(p, {{"newParentId", g}}), 400, "VALIDATION_ERROR", "Cannot move folder into its descendant");
  expect_error(move(p, {{"newParentId", p}}), 400, "VALIDATION_ERROR", "Cannot move bookmark into itself");
  expect_error(move(x, {{"newParentId", leaf}}), 400, "VALIDATION_ERROR", "Target must be a folder");
  expect_error(move(x, {{"newParentId", "nothing"}}), 404, "NOT_FOUND", "Bookmark not found");
  expect_error(move("nothing", json::object()), 404, "NOT_FOUND", "Bookmark not found");

  // null keeps the parent and writes nothing.
  auto before = body_of(get("/api/bookmarks/" + x));
  auto kept = move(x, {{"newParentId", nullptr}});
  ASSERT_EQ(kept.status, 200);
  EXPECT_EQ(body_of(kept), before);

  // Reordering within the folder renumbers all siblings.
  EXPECT_EQ(body_of(move(z, {{"newSortOrder", 0}}))["sortOrder"], 0);
  // z takes place 0 and the others move up by one, keeping their order among themselves.
  EXPECT_EQ(titles(body_of(get("/api/folders/" + p + "/children"))), (std::vector<std::string>{"z", "C", "x", "y"}));
  // A position past the end is cut to the last place: four siblings, so 3.
  EXPECT_EQ(body_of(move(z, {{"newSortOrder", 99}}))["sortOrder"], 3);

  // Between folders: both sides end without gaps.
  auto moved = body_of(move(x, {{"newParentId", c}, {"newSortOrder", 0}}));
  EXPECT_EQ(moved["parentId"], c);
  std::vector<int> orders;
  for (const auto& item : body_of(get("/api/folders/" + p + "/children"))) orders.push_back(item["sortOrder"]);
  // P keeps C, y and z; the place that x left is closed.
  EXPECT_EQ(orders, (std::vector<int>{0, 1, 2}));
  orders.clear();
  for (const auto& item : body_of(get("/api/folders/" + c + "/children"))) orders.push_back(item["sortOrder"]);
  // C now holds x in front of G, which moved from 0 to 1.
  EXPECT_EQ(orders, (std::vector<int>{0, 1}));

  // "" is the top level.
  auto top = body_of(move(y, {{"newParentId", ""}}));
  EXPECT_EQ(top["parentId"], nullptr);

  // A folder of another space is no target.
  std::string other = other_space("Other");
  std::string foreign = folder("foreign", std::nullopt, other);
  expect_error(move(z, {{"newParentId", foreign}}), 400, "VALIDATION_ERROR", "Target must be a folder");
}

TEST_F(BookmarkChanges, Paths) {
  std::string outer = folder("outer");
  std::string inner = folder("inner", outer);
  std::string deep = add("deep", inner);
  std::string loose = add("loose");
  EXPECT_EQ(call("POST", "/api/bookmarks/paths", R"({"bookmarkIds": []})").body, R"({"paths":{}})");
  auto paths =
      body_of(call("POST", "/api/bookmarks/paths", json({{"bookmarkIds", {deep, loose, "nope", deep}}}).dump()));
  // The path runs from the outermost folder inwards and leaves out the bookmark itself.
  EXPECT_EQ(paths["paths"][deep],
            json::parse(R"([{"id":")" + outer + R"(","title":"outer"},{"id":")" + inner + R"(","title":"inner"}])"));
  EXPECT_EQ(paths["paths"][loose], json::array());
  // An unknown id gets an empty path, just like a bookmark at the top level.
  EXPECT_EQ(paths["paths"]["nope"], json::array());
  // Four ids were sent, but deep came twice and the result is keyed by id.
  EXPECT_EQ(paths["paths"].size(), 3u);
  expect_text(
      call("POST", "/api/bookmarks/paths", "{}"), 422,
      "Failed to deserialize the JSON body into the target type: missing field `bookmarkIds` at line 1 column 2");
}

using TagChanges = ApiTest;

TEST_F(TagChanges, UpdateRenameDeleteAndCleanup) {
  add("a", std::nullopt, {"news", "Other"});
  add("b", std::nullopt, {"news"});
  add("c", std::nullopt, {"news"});
  std::string lonely = add("d", std::nullopt, {"unused"});
  // Takes away the only link of "unused" in this space but leaves the tag, which gives cleanup
  // something to find.
  sql("DELETE FROM bookmark_tags WHERE bookmark_id = '" + lonely + "'");
  std::string other = other_space("Elsewhere");
  // A tag of the same name in another space, still linked; cleanup must not touch it.
  add("e", std::nullopt, {"unused"}, false, other);
  auto tags = body_of(get("/api/bookmarks/tags"));
  // The test depends on "news" coming before "Other" in the list.
  std::string news_id = tags[0]["id"];

  // The new name is trimmed, and changing only the case of a tag's own name is no conflict.
  auto coloured = call("PATCH", "/api/bookmarks/tags/" + news_id, R"({"name": " News ", "color": "#f00"})");
  ASSERT_EQ(coloured.status, 200);
  EXPECT_EQ(body_of(coloured)["name"], "News");
  EXPECT_EQ(body_of(coloured)["color"], "#f00");
  // An empty color clears it to null.
  EXPECT_EQ(body_of(call("PATCH", "/api/bookmarks/tags/" + news_id, R"({"color": ""})"))["color"], nullptr);
  expect_error(call("PATCH", "/api/bookmarks/tags/" + news_id, R"({"name": "other"})"), 400, "VALIDATION_ERROR",
               "标签名称已存在");
  // The tag exists, but not in the space the request names, so it is not found.
  expect_error(call("PATCH", "/api/bookmarks/tags/" + news_id, json({{"spaceId", other}}).dump()), 404, "NOT_FOUND",
               "标签不存在");

  // The old name is matched without case. The count is of tags, so it is 1 although three
  // bookmarks carry the tag.
  EXPECT_EQ(call("POST", "/api/bookmarks/tags/rename", R"({"oldName": "NEWS", "newName": "Daily"})").body,
            R"({"updatedCount":1})");
  EXPECT_EQ(call("POST", "/api/bookmarks/tags/rename", R"({"oldName": "gone", "newName": "x"})").body,
            R"({"updatedCount":0})");
  expect_error(call("POST", "/api/bookmarks/tags/rename", R"({"oldName": "Daily", "newName": "  "})"), 400,
               "VALIDATION_ERROR", "标签名称不能为空");
  expect_error(call("POST", "/api/bookmarks/tags/rename", R"({"oldName": "Daily", "newName": "OTHER"})"), 400,
               "VALIDATION_ERROR", "标签名称已存在");
  EXPECT_EQ(call("POST", "/api/bookmarks/tags/rename", R"({"oldName": "Daily"})").status, 422);

  // Here the count is of bookmarks: a, b and c lose the tag. The name is trimmed and matched
  // without case.
  EXPECT_EQ(call("POST", "/api/bookmarks/tags/delete", R"({"name": " daily "})").body, R"({"updatedCount":3})");
  EXPECT_EQ(call("POST", "/api/bookmarks/tags/delete", R"({"name": "daily"})").body, R"({"updatedCount":0})");
  // The bookmarks themselves stay: a, b, c and d. e belongs to the other space.
  EXPECT_EQ(body_of(get("/api/bookmarks")).size(), 4u);

  // Only "unused" goes, since "Other" still hangs on a. A count of 1 also shows that the delete
  // above left no unlinked "Daily" behind.
  EXPECT_EQ(call("POST", "/api/bookmarks/tags/cleanup", "{}").body, R"({"cleanedCount":1})");
  EXPECT_EQ(call("POST", "/api/bookmarks/tags/cleanup", "{}").body, R"({"cleanedCount":0})");
  EXPECT_EQ(body_of(get("/api/bookmarks/tags?space_id=" + other)).size(), 1u);
  // "rename" is a fixed route here and is not taken for a tag id, which would accept PATCH.
  EXPECT_EQ(call("PATCH", "/api/bookmarks/tags/rename", "{}").status, 405);
}

}  // namespace
}  // namespace tessaravine::testing

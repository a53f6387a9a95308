/*
 * Exercises the bookmark store against a real database: creating rows with tags, folder and space
 * rules, sibling order, favourites, lists and the row reader. Most tests write through the store's
 * functions, then check both the returned value and the table itself by SQL, so that a right
 * answer over wrong rows is noticed. Temporary triggers make chosen statements fail in order to
 * test rollback. Where order matters, timestamps are overwritten afterwards, since rows made in
 * quick succession may carry equal ones.
 */
#include "shared/db/bookmarks.h"

#include <fmt/format.h>

#include "shared/db/bookmark_reads.h"
#include "shared/db/tags.h"
#include "tests/store/store_fixture.h"

namespace tessaravine::testing {
namespace {

using BookmarksTest = StoreTest;

// The url stays optional because absent and empty are different inputs to the create; fields not
// set here keep their defaults.
CreateBookmarkRequest request(std::string title, std::optional<std::string> url, bool folder = false) {
  CreateBookmarkRequest r;
  r.title = std::move(title);
  r.url = std::move(url);
  r.is_folder = folder;
  return r;
}

// Keeps the list's order, so comparing titles also checks sorting.
std::vector<std::string> titles(const std::vector<Bookmark>& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.push_back(b.title);
  return out;
}

TEST_F(BookmarksTest, CreateStoresEveryFieldAndReturnsTheTags) {
  std::string parent = folder("Parent");
  CreateBookmarkRequest r = request("Title \"q\"", "https://a.example/");
  r.parent_id = parent;
  r.description = "";
  // Names are trimmed and compared without case: " aa " is the same tag as "Aa", whose spelling
  // came first and is kept. Three names thus give two tags, and they come back sorted rather than
  // in the order given.
  r.tags = std::vector<std::string>{"zz", "Aa", " aa "};
  r.favicon = "fav";
  r.screenshot = "shot";
  r.chrome_id = "42";
  r.add_date = -1;
  auto created = db::create_bookmark(conn(), space(), r);
  ASSERT_TRUE(created.ok()) << created.error().display();
  const Bookmark& b = *created;
  // The length of a UUID written with its hyphens.
  EXPECT_EQ(b.id.size(), 36u);
  EXPECT_EQ(b.parent_id, parent);
  EXPECT_EQ(b.title, "Title \"q\"");
  EXPECT_EQ(b.url, "https://a.example/");
  EXPECT_EQ(b.description, "");
  EXPECT_EQ(b.favicon, "fav");
  EXPECT_EQ(b.screenshot, "shot");
  EXPECT_EQ(b.chrome_id, "42");
  EXPECT_EQ(b.add_date, -1);
  EXPECT_FALSE(b.is_folder);
  EXPECT_FALSE(b.is_favorite);
  // The first child of its parent gets 0.
  EXPECT_EQ(b.sort_order, 0);
  EXPECT_EQ(b.created_at, b.updated_at);
  ASSERT_EQ(b.tags.size(), 2u);
  EXPECT_EQ(b.tags[0].name, "Aa");
  EXPECT_EQ(b.tags[1].name, "zz");
  // The returned bookmark is not checked for its space, so the column is read directly.
  EXPECT_EQ(scalar<std::string>("SELECT space_id FROM bookmarks WHERE id = ?1", b.id), space());
}

// The rule looks at whether a URL is present, not at its content: an empty string satisfies a
// bookmark and is refused for a folder.
TEST_F(BookmarksTest, UrlRulesAndFolders) {
  EXPECT_APP_ERROR(db::create_bookmark(conn(), space(), request("b", std::nullopt)), "VALIDATION_ERROR",
                   "Bookmark must have a URL");
  EXPECT_APP_ERROR(db::create_bookmark(conn(), space(), request("f", "", true)), "VALIDATION_ERROR",
                   "Folder cannot have a URL");
  auto empty_url = db::create_bookmark(conn(), space(), request("b", ""));
  ASSERT_TRUE(empty_url.ok());
  EXPECT_EQ(empty_url->url, "");
  EXPECT_TRUE(empty_url->tags.empty());
  auto f = db::create_bookmark(conn(), space(), request("f", std::nullopt, true));
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(f->is_folder);
  EXPECT_EQ(f->url, std::nullopt);
}

TEST_F(BookmarksTest, SpaceAndParentChecks) {
  // The message says that the space_id does not exist in the spaces table.
  EXPECT_APP_ERROR(db::create_bookmark(conn(), "x", request("b", "u")), "VALIDATION_ERROR",
                   "space_id 'x' 不存在于 spaces 表中");

  std::string plain = add("plain");
  std::string other = other_space();
  std::string foreign_folder = folder("elsewhere", std::nullopt, other);
  struct Case {
    std::string parent;
    const char* code;
    const char* message;
  };
  // An empty parent id is looked up like any other and not taken as the top level. A folder of
  // another space gets the same answer as a plain bookmark, so the error doesn't tell the two
  // apart.
  for (const Case& c :
       {Case{"missing", "NOT_FOUND", "Parent folder not found"}, Case{"", "NOT_FOUND", "Parent folder not found"},
        Case{plain, "VALIDATION_ERROR", "Parent must be a folder"},
        Case{foreign_folder, "VALIDATION_ERROR", "Parent must be a folder"}}) {
    CreateBookmarkRequest r = request("child", "u");
    r.parent_id = c.parent;
    EXPECT_APP_ERROR(db::create_bookmark(conn(), space(), r), c.code, c.message);
    // The check must give the same verdict on its own as it does within the create.
    EXPECT_APP_ERROR(db::check_parent_folder(conn(), c.parent, space()), c.code, c.message);
  }
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE title = 'child'"), 0);
}

TEST_F(BookmarksTest, SortOrderIsNextAmongSiblingsUnlessGiven) {
  std::string f = folder("F");
  EXPECT_EQ(sort_orders({add("first", f)}), std::vector<int>{0});
  CreateBookmarkRequest r = request("given", "u");
  r.parent_id = f;
  r.sort_order = 7;
  ASSERT_TRUE(db::create_bookmark(conn(), space(), r).ok());
  // The next order is the highest sibling's plus one, not the number of siblings: with 0 and 7
  // present it is 8, where counting would give 2.
  EXPECT_EQ(sort_orders({add("next", f)}), std::vector<int>{8});
  // A given order is stored as it is, even when negative.
  r.sort_order = -5;
  EXPECT_EQ(db::create_bookmark(conn(), space(), r)->sort_order, -5);
  EXPECT_EQ(sort_orders({add("top")}), std::vector<int>{1});  // after folder F at the top level
}

TEST_F(BookmarksTest, FailedTagLinkingLeavesNoBookmarkBehind) {
  // The trigger fires only at the link, when the bookmark and the tag have already been written.
  // Finding both tables empty afterwards therefore shows that the two earlier inserts were undone.
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse_links BEFORE INSERT ON bookmark_tags BEGIN SELECT RAISE(ABORT, 'no links'); END;");
  CreateBookmarkRequest r = request("b", "u");
  r.tags = std::vector<std::string>{"t"};
  EXPECT_APP_ERROR(db::create_bookmark(conn(), space(), r), "DATABASE_ERROR", "no links");
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 0);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags"), 0);
}

// A clean-up after the fact can fail as the link did (a locked database):
// the row and its links are one transaction, so nothing is left to clean up.
TEST_F(BookmarksTest, FailedLinkingStoresNothingEvenWhenRowsCannotBeDeleted) {
  // The second trigger refuses DELETE statements but not a rollback, which fires no triggers. A
  // create that tidied up by deleting its row would leave it behind here.
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse_links BEFORE INSERT ON bookmark_tags BEGIN SELECT RAISE(ABORT, 'no links'); END;"
      "CREATE TEMP TRIGGER refuse_deletes BEFORE DELETE ON bookmarks BEGIN SELECT RAISE(ABORT, 'locked'); END;");
  CreateBookmarkRequest r = request("b", "u");
  r.tags = std::vector<std::string>{"new tag"};
  EXPECT_APP_ERROR(db::create_bookmark(conn(), space(), r), "DATABASE_ERROR", "no links");
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 0);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags"), 0);
  // A transaction left open after the failure would make the next BEGIN on this connection fail.
  EXPECT_FALSE(conn().in_transaction());
}

// Inside a caller's transaction the create is a savepoint: its failure
// leaves the caller's earlier work, and the caller's rollback takes it away.
TEST_F(BookmarksTest, CreateInsideACallersTransactionNests) {
  conn().execute_batch("BEGIN");
  // This row is written before the failing create and must outlive it.
  std::string kept = add("kept");
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse_links BEFORE INSERT ON bookmark_tags BEGIN SELECT RAISE(ABORT, 'no links'); END;");
  CreateBookmarkRequest r = request("b", "u");
  r.tags = std::vector<std::string>{"t"};
  EXPECT_APP_ERROR(db::create_bookmark(conn(), space(), r), "DATABASE_ERROR", "no links");
  // The failed create must undo only its own part; ending the outer transaction would take the
  // caller's row with it.
  EXPECT_TRUE(conn().in_transaction());
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 1);
  conn().execute_batch("ROLLBACK");
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 0);
}

// For an unknown id the two questions differ: existence is simply false, but asking whether it is
// a folder is an error, since neither answer would be true.
TEST_F(BookmarksTest, ExistsAndIsFolder) {
  std::string f = folder("F");
  std::string b = add("b", f);
  EXPECT_TRUE(*db::bookmark_exists(conn(), f));
  EXPECT_FALSE(*db::bookmark_exists(conn(), "missing"));
  EXPECT_TRUE(*db::bookmark_is_folder(conn(), f));
  EXPECT_FALSE(*db::bookmark_is_folder(conn(), b));
  EXPECT_APP_ERROR(db::bookmark_is_folder(conn(), "missing"), "NOT_FOUND", "Bookmark not found");
}

TEST_F(BookmarksTest, ToggleFavoriteFlipsAndTouchesUpdatedAt) {
  std::string b = add("b", std::nullopt, std::vector<std::string>{"t"});
  // An old stamp makes the change visible whatever the clock's resolution.
  set_updated_at(b, "2000-01-01T00:00:00+00:00");
  auto on = db::toggle_favorite(conn(), b);
  ASSERT_TRUE(on.ok());
  EXPECT_TRUE(on->is_favorite);
  EXPECT_GT(on->updated_at, "2000-01-01T00:00:00+00:00");
  ASSERT_EQ(on->tags.size(), 1u);
  auto off = db::toggle_favorite(conn(), b);
  ASSERT_TRUE(off.ok());
  EXPECT_FALSE(off->is_favorite);
  // Not strictly greater, because both toggles may fall within the same tick.
  EXPECT_GE(off->updated_at, on->updated_at);
  EXPECT_APP_ERROR(db::toggle_favorite(conn(), "missing"), "NOT_FOUND", "Bookmark not found");

  // Only a stored 1 is a favourite; the engine does the flipping.
  conn().execute("UPDATE bookmarks SET is_favorite = 2 WHERE id = ?1", b);
  auto odd = db::toggle_favorite(conn(), b);
  ASSERT_TRUE(odd.ok());
  EXPECT_FALSE(odd->is_favorite);
  // The flip is 1 minus the stored value, so 2 becomes -1; a logical NOT would have stored 0.
  EXPECT_EQ(scalar<int>("SELECT is_favorite FROM bookmarks WHERE id = ?1", b), -1);
}

TEST_F(BookmarksTest, FavoritesAreBookmarksOfTheSpaceNewestUpdateFirst) {
  std::string f = folder("F");
  std::string a = add("a");
  std::string b = add("b", std::nullopt, std::vector<std::string>{"t"});
  std::string c = add("c");
  add("x", std::nullopt, std::nullopt, false, other_space());
  std::string x = scalar<std::string>("SELECT id FROM bookmarks WHERE title = 'x'");
  // The folder and the foreign bookmark are made favourites too, so their absence from the list
  // comes from the filter and not from a missing flag.
  for (const auto& id : {f, a, b, c, x}) ASSERT_TRUE(db::toggle_favorite(conn(), id).ok());
  // Set after the toggles, which write updated_at themselves.
  set_updated_at(a, "2030-01-01T00:00:00+00:00");
  set_updated_at(b, "2020-01-01T00:00:00+00:00");
  set_updated_at(c, "2020-01-01T00:00:00+00:00");  // ties: later insert first

  auto list = db::get_favorite_bookmarks(conn(), space());
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"a", "c", "b"}));
  // Index 2 is "b", the only one with a tag; the list must load tags as well as rows.
  EXPECT_EQ((*list)[2].tags.size(), 1u);
}

TEST_F(BookmarksTest, RecentListHoldsTheNewestHundredBookmarks) {
  // The folder keeps its real creation time, later than the stamps given below, so it would head
  // the list if folders were let in.
  folder("F");
  for (int i = 0; i < 150; ++i) {
    std::string id = add("b" + std::to_string(i));
    // The stamps are compared as text, so the counter is padded to three digits: without that "99"
    // would sort after "149". They need not be real times.
    conn().execute("UPDATE bookmarks SET created_at = ?1 WHERE id = ?2", fmt::format("2024-01-01T00:00:{:03}+00:00", i),
                   id);
  }
  auto list = db::get_recent_bookmarks(conn(), space());
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 100u);
  EXPECT_EQ(list->front().title, "b149");
  // The hundred newest run from b149 down to b50.
  EXPECT_EQ(list->back().title, "b50");
  for (const auto& b : *list) EXPECT_FALSE(b.is_folder);
}

// A space's list comes in one order whether its rows are found through the
// space's index and sorted (a small share of the table) or read along the
// creation-time index (most of it): newest first, the later row first on a
// tie, folders only when asked for.
TEST_F(BookmarksTest, SpaceListIsNewestFirstWhicheverWayItIsRead) {
  std::string other = other_space();
  // Rows written straight into the table, many sharing a creation time.
  auto fill = [&](const std::string& space_id, int count, const std::string& prefix) {
    // Every fifth row is a folder, and the random day from 1 to 4 spreads each space's rows over
    // just four creation times. The order within a day then rests on the rowid alone.
    conn().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO bookmarks (id, title, is_folder, space_id, created_at, updated_at) "
        "SELECT ?2 || i, 't', i % 5 = 0, ?3, '2024-01-0' || (abs(random()) % 4 + 1), 'x' FROM n",
        count, prefix, space_id);
  };
  auto ids_of = [](const std::vector<Bookmark>& list) {
    std::vector<std::string> ids;
    for (const auto& b : list) ids.push_back(b.id);
    return ids;
  };
  // The reference order is spelled out in SQL. With folders true the first half of the OR lets
  // every row through; with false only rows with is_folder = 0 remain.
  auto expected = [&](const std::string& space_id, bool folders) {
    return conn()
        .query(
            "SELECT id FROM bookmarks WHERE space_id = ?1 AND (?2 OR is_folder = 0) "
            "ORDER BY created_at DESC, rowid DESC",
            space_id, folders)
        .collect([](const db::Row& row) { return row.get<std::string>(0); });
  };
  // One space holds 3000 of the 3500 rows and the other 500, about 86 and 14 per cent, to bring
  // out both ways of reading.
  fill(space(), 3000, "mine-");
  fill(other, 500, "other-");
  for (const std::string& s : {space(), other}) {
    for (bool folders : {true, false}) {
      // Names the space and the folder setting in a failure, since all four rounds share the same
      // assertions.
      SCOPED_TRACE(s + (folders ? " with folders" : ""));
      auto listed = db::list_bookmark_rows(conn(), s, folders);
      ASSERT_TRUE(listed.ok());
      EXPECT_EQ(ids_of(*listed), expected(s, folders));
    }
  }
}

TEST_F(BookmarksTest, ByTagFindsBookmarksAndFoldersOfTheSpace) {
  std::string f = folder("F");
  // The folder is tagged through the sync function directly, which shows that tags are not limited
  // to plain bookmarks.
  ASSERT_TRUE(db::sync_bookmark_tags(conn(), f, std::vector<std::string>{"news"}, space()).ok());
  std::string b = add("b", std::nullopt, std::vector<std::string>{"news", "more"});
  // Puts the folder well behind "b" in the newest-first order.
  set_updated_at(f, "2000-01-01T00:00:00+00:00");
  add("plain");

  // The name is trimmed, including the ideographic space U+3000, and matched without case before
  // the look-up.
  auto list = db::get_bookmarks_by_tag(conn(), " News\u3000", space());
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"b", "F"}));
  EXPECT_EQ((*list)[0].tags.size(), 2u);
  EXPECT_APP_ERROR(db::get_bookmarks_by_tag(conn(), "nothing", space()), "NOT_FOUND", "标签不存在");
  // Tags belong to a space, so a name in use here is unknown in the other one. The message says
  // that the tag does not exist.
  EXPECT_APP_ERROR(db::get_bookmarks_by_tag(conn(), "news", other_space()), "NOT_FOUND", "标签不存在");
}

TEST_F(BookmarksTest, RowReaderFindsColumnsByName) {
  std::string b = add("b");
  // A blob where text is expected makes the column unreadable without making it null.
  conn().execute("UPDATE bookmarks SET screenshot = x'01' WHERE id = ?1", b);
  auto read = [&](std::string_view sql) { return conn().query(sql, b).one(db::bookmark_from_row); };

  // Missing or unreadable screenshot and favourite columns are tolerated.
  Bookmark partial = read(
      "SELECT updated_at, created_at, sort_order, is_folder, add_date, chrome_id, favicon, description, url, title, "
      "parent_id, id FROM bookmarks WHERE id = ?1");
  // The query lists its columns in another order and leaves out two, so a reader going by position
  // would fail or mix up the fields.
  EXPECT_EQ(partial.title, "b");
  EXPECT_EQ(partial.screenshot, std::nullopt);
  EXPECT_FALSE(partial.is_favorite);
  EXPECT_EQ(read("SELECT * FROM bookmarks WHERE id = ?1").screenshot, std::nullopt);

  // Any other column must be there and readable.
  EXPECT_THROW(read("SELECT id, title FROM bookmarks WHERE id = ?1"), db::Error);
  // 2 to the power of 33 is a valid SQLite integer but doesn't fit the 32-bit sort order; it must
  // be refused rather than cut down to 0.
  conn().execute("UPDATE bookmarks SET sort_order = ?1 WHERE id = ?2", std::int64_t{1} << 33, b);
  EXPECT_THROW(read("SELECT * FROM bookmarks WHERE id = ?1"), db::Error);
  // The reader throws, but the list function turns that into an error result. One unreadable row
  // fails the whole list instead of being skipped.
  auto recent = db::get_recent_bookmarks(conn(), space());
  ASSERT_FALSE(recent.ok());
  EXPECT_EQ(recent.error().code, "DATABASE_ERROR");
}

}  // namespace
}  // namespace tessaravine::testing

namespace tessaravine::testing {
namespace {

TEST_F(BookmarksTest, CreationAndTagSyncAreTraced) {
  // Comes before the create, whose trace lines are read from debug.log in this folder.
  std::filesystem::path folder = make_data_folder(false);
  CreateBookmarkRequest r = request("b", "u");
  r.tags = std::vector<std::string>{"a\"b", "  ", "news"};
  auto created = db::create_bookmark(conn(), space(), r);
  ASSERT_TRUE(created.ok());
  std::string log = read_file(folder / "debug.log");
  // The create logs the tags as they were given, blank name and escaped quote included, while the
  // sync logs each name it really handles. The lines are searched for one by one, so their order
  // is not checked.
  for (const std::string& line : {
           fmt::format("[create_bookmark] 开始: space_id={}, parent_id=None, tags=Some([\"a\\\"b\", \"  \", \"news\"])",
                       space()),
           fmt::format("[create_bookmark] space_id '{}' 存在: true", space()),
           fmt::format("[create_bookmark] 准备插入书签: id={}", created->id),
           std::string("[create_bookmark] 书签插入成功"),
           std::string("[create_bookmark] 开始同步标签: [\"a\\\"b\", \"  \", \"news\"]"),
           std::string("[sync_bookmark_tags] 处理标签: 'news'"),
           std::string("[get_or_create_tag] 标签创建成功"),
           std::string("[sync_bookmark_tags] 提交事务"),
           std::string("[create_bookmark] 标签同步完成"),
       }) {
    // The bracket in front and the newline behind tie the match to a whole message; a longer one
    // that merely contains the text would not count.
    EXPECT_NE(log.find("] " + line + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(log.find("处理标签: ''"), std::string::npos);  // blank names leave no line
}

}  // namespace
}  // namespace tessaravine::testing

/*
 * Checks creating, renaming, ordering and deleting spaces, with results read back through the same
 * API or in plain SQL. The fixture starts with one default space at sort order 0, so the first
 * space a test creates normally gets 1. Expected failures are matched on both error code and
 * message text, so a change of wording breaks these tests too.
 */
#include "shared/db/spaces.h"

#include "shared/db/bookmarks.h"
#include "shared/db/tags.h"
#include "tests/store/store_fixture.h"

namespace tessaravine::testing {
namespace {

using SpacesTest = StoreTest;

// Leaves icon and color absent, which is not the same as sending an empty string.
CreateSpaceRequest named(std::string name) { return CreateSpaceRequest{std::move(name), std::nullopt, std::nullopt}; }

TEST_F(SpacesTest, CreateTrimsTheNameAndAppendsToTheList) {
  // The name is padded with a tab, an ideographic space and a no-break space as well as plain
  // ones, so trimming ASCII blanks alone would not give "Work".
  auto created = db::create_space(conn(), CreateSpaceRequest{" \t\u3000Work\u00a0 ", "💼", ""});
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created->name, "Work");
  EXPECT_EQ(created->icon, "💼");
  EXPECT_EQ(created->color, "");  // stored as sent
  EXPECT_FALSE(created->is_default);
  EXPECT_EQ(created->sort_order, 1);  // after the seeded space at 0
  EXPECT_EQ(created->created_at, created->updated_at);

  auto spaces = db::get_spaces(conn());
  ASSERT_TRUE(spaces.ok());
  ASSERT_EQ(spaces->size(), 2u);
  EXPECT_TRUE((*spaces)[0].is_default);
  EXPECT_EQ((*spaces)[0].name, "Default");
  EXPECT_EQ((*spaces)[1], *created);
}

TEST_F(SpacesTest, FirstSpaceOfAnEmptyTableGetsSortOrderZero) {
  conn().execute("DELETE FROM spaces");
  auto created = db::create_space(conn(), named("Only"));
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(created->sort_order, 0);
  // Being the first row of an empty table does not make a space the default.
  EXPECT_APP_ERROR(db::get_default_space(conn()), "NOT_FOUND", "默认空间不存在");
}

TEST_F(SpacesTest, NamesClashByteForByteOnly) {
  ASSERT_TRUE(db::create_space(conn(), named("Work")).ok());
  EXPECT_APP_ERROR(db::create_space(conn(), named("Work")), "VALIDATION_ERROR", "空间名称已存在");
  // Names are compared after trimming, so padding does not get round the clash; case is not
  // folded, so the next two are new names.
  EXPECT_APP_ERROR(db::create_space(conn(), named(" Work ")), "VALIDATION_ERROR", "空间名称已存在");
  EXPECT_TRUE(db::create_space(conn(), named("work")).ok());
  EXPECT_TRUE(db::create_space(conn(), named("WORK")).ok());
}

TEST_F(SpacesTest, BlankNamesAreRefused) {
  for (const char* name : {"", "   ", "\t\n", "\u3000\u2003"}) {
    EXPECT_APP_ERROR(db::create_space(conn(), named(name)), "VALIDATION_ERROR", "空间名称不能为空");
  }
  auto work = db::create_space(conn(), named("Work"));
  ASSERT_TRUE(work.ok());
  UpdateSpaceRequest blank;
  // An update trims before it checks for blank, just as creation does.
  blank.name = "  ";
  EXPECT_APP_ERROR(db::update_space(conn(), work->id, blank), "VALIDATION_ERROR", "空间名称不能为空");
}

TEST_F(SpacesTest, UpdateKeepsAbsentFieldsAndChecksOnlyRealRenames) {
  auto work = db::create_space(conn(), CreateSpaceRequest{"Work", "W", "#fff"});
  ASSERT_TRUE(work.ok());
  ASSERT_TRUE(db::create_space(conn(), named("Home")).ok());

  auto same = db::update_space(conn(), work->id, UpdateSpaceRequest{});
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->name, "Work");
  EXPECT_EQ(same->icon, "W");
  EXPECT_EQ(same->color, "#fff");
  EXPECT_EQ(same->sort_order, work->sort_order);
  EXPECT_EQ(same->created_at, work->created_at);
  // Not strictly greater, since both calls may fall within the same tick of the clock.
  EXPECT_GE(same->updated_at, work->updated_at);

  UpdateSpaceRequest own_name;
  // Trimmed, this is the space's own name, so the uniqueness check must not count the row being
  // updated as a clash. The empty icon is a value and replaces "W", where an absent one would have
  // kept it.
  own_name.name = "  Work ";
  own_name.icon = "";
  own_name.sort_order = -3;
  auto renamed = db::update_space(conn(), work->id, own_name);
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(renamed->name, "Work");
  EXPECT_EQ(renamed->icon, "");
  EXPECT_EQ(renamed->sort_order, -3);

  UpdateSpaceRequest clash;
  clash.name = "Home";
  EXPECT_APP_ERROR(db::update_space(conn(), work->id, clash), "VALIDATION_ERROR", "空间名称已存在");
  EXPECT_APP_ERROR(db::update_space(conn(), "missing", UpdateSpaceRequest{}), "NOT_FOUND", "空间不存在");
  EXPECT_FALSE(db::get_space(conn(), work->id)->is_default);
}

TEST_F(SpacesTest, DeleteRefusesTheDefaultAndCascadesOtherwise) {
  EXPECT_APP_ERROR(db::delete_space(conn(), space()), "VALIDATION_ERROR", "无法删除默认空间");
  EXPECT_APP_ERROR(db::delete_space(conn(), "missing"), "NOT_FOUND", "空间不存在");

  std::string other = other_space();
  std::string f = folder("F", std::nullopt, other);
  // Both spaces use a tag named "t", but each has its own row. Deleting one space must take its
  // folder, bookmark, tag and link, and leave one bookmark, one tag and one link in the other.
  add("b", f, std::vector<std::string>{"t"}, false, other);
  add("kept", std::nullopt, std::vector<std::string>{"t"});
  ASSERT_TRUE(db::delete_space(conn(), other).ok());

  EXPECT_APP_ERROR(db::get_space(conn(), other), "NOT_FOUND", "空间不存在");
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 1);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags"), 1);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmark_tags"), 1);
}

TEST_F(SpacesTest, ReorderNumbersTheListedSpacesOnly) {
  auto a = db::create_space(conn(), named("a"));
  auto b = db::create_space(conn(), named("b"));
  auto c = db::create_space(conn(), named("c"));
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());

  // The spaces start at a 1, b 2, c 3. The unknown id uses up position 1, so c gets 0 and a gets
  // 2, now level with b.
  ASSERT_TRUE(db::reorder_spaces(conn(), {c->id, "missing", a->id}).ok());
  EXPECT_EQ(db::get_space(conn(), c->id)->sort_order, 0);
  EXPECT_EQ(db::get_space(conn(), a->id)->sort_order, 2);
  EXPECT_EQ(db::get_space(conn(), b->id)->sort_order, 2);  // not listed: unchanged
  // Reordering is not an edit: the update times stay as they were.
  for (const auto& s : {*a, *b, *c}) EXPECT_EQ(db::get_space(conn(), s.id)->updated_at, s.updated_at);

  // Written in list order, a gets 0, b gets 1, then a gets 2.
  ASSERT_TRUE(db::reorder_spaces(conn(), {a->id, b->id, a->id}).ok());
  EXPECT_EQ(db::get_space(conn(), a->id)->sort_order, 2);  // last position wins

  // Equal sort orders list by creation time, then by insertion.
  auto spaces = db::get_spaces(conn());
  ASSERT_TRUE(spaces.ok());
  std::vector<std::string> names;
  for (const auto& s : *spaces) names.push_back(s.name);
  // Default and c are both at 0, and Default comes first because it is older.
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "c", "b", "a"}));
}

TEST_F(SpacesTest, FailedReorderLeavesEverySortOrder) {
  auto a = db::create_space(conn(), named("a"));
  auto b = db::create_space(conn(), named("b"));
  ASSERT_TRUE(a.ok() && b.ok());
  // Position 0 for b is written first, then position 1 for a is refused. ABORT undoes only the
  // statement that failed, so b returns to 2 only if the whole reorder is rolled back.
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse_second BEFORE UPDATE OF sort_order ON spaces WHEN NEW.sort_order = 1 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_APP_ERROR(db::reorder_spaces(conn(), {b->id, a->id}), "DATABASE_ERROR", "refused");
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(db::get_space(conn(), a->id)->sort_order, 1);
  EXPECT_EQ(db::get_space(conn(), b->id)->sort_order, 2);
}

TEST_F(SpacesTest, ReorderInsideAnOpenTransactionFailsAtBegin) {
  conn().execute_batch("BEGIN");
  // SQLite refuses a BEGIN inside a transaction. The error path must not roll back here, or it
  // would discard the caller's work.
  auto result = db::reorder_spaces(conn(), {space()});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "DATABASE_ERROR");
  EXPECT_TRUE(conn().in_transaction());  // the caller's transaction is left alone
  conn().execute_batch("ROLLBACK");
}

TEST_F(SpacesTest, RowsThatDoNotReadAreDatabaseErrors) {
  // SQLite stores this 64-bit number, but it does not fit the 32-bit field. The whole list fails
  // rather than showing a cut-off value, which would be 0.
  conn().execute("UPDATE spaces SET sort_order = ?1", std::int64_t{1} << 40);
  auto spaces = db::get_spaces(conn());
  ASSERT_FALSE(spaces.ok());
  EXPECT_EQ(spaces.error().code, "DATABASE_ERROR");
}

}  // namespace
}  // namespace tessaravine::testing

/*
 * Checks sibling numbering and the walks from an item up through its parents, on a real database.
 * The tests build a small tree with the fixture's helpers, then often overwrite sort_order,
 * updated_at or parent_id in plain SQL to reach a state worth testing. They call the function
 * under test and read the rows back. Writing 'old' into updated_at is a marker: a row that still
 * says 'old' afterwards was not written.
 */
#include "shared/db/sibling_order.h"

#include "tests/store/store_fixture.h"

namespace tessaravine::testing {
namespace {

using SiblingOrderTest = StoreTest;

std::vector<std::string> path_titles(const std::vector<PathEntry>& path) {
  std::vector<std::string> out;
  for (const auto& p : path) out.push_back(p.title);
  return out;
}

TEST_F(SiblingOrderTest, NextSortOrderCountsOnlyTheSiblings) {
  std::string f = folder("F");
  EXPECT_EQ(*db::next_sort_order(conn(), space(), f), 0);
  std::vector<std::string> kids{add("a", f), add("b", f), add("c", f)};
  // Gaps tell one past the largest value from a count of rows: three siblings with a largest sort
  // order of 7 give 8, not 3.
  conn().execute("UPDATE bookmarks SET sort_order = 3 WHERE id = ?1", kids[1]);
  conn().execute("UPDATE bookmarks SET sort_order = 7 WHERE id = ?1", kids[2]);
  EXPECT_EQ(*db::next_sort_order(conn(), space(), f), 8);
  EXPECT_EQ(*db::next_sort_order(conn(), space(), std::nullopt), 1);  // F alone at the top level
  std::string other = other_space();
  // F sits at the top level of the first space only, so the top level of an empty space starts
  // again at 0.
  EXPECT_EQ(*db::next_sort_order(conn(), other, std::nullopt), 0);

  // The end of the range is not wrapped to the front.
  conn().execute("UPDATE bookmarks SET sort_order = 2147483647 WHERE id = ?1", kids[2]);
  // One past the largest 32-bit value is held at that value, so a new row would tie with the last
  // one instead of getting a negative number and jumping to the front.
  EXPECT_EQ(*db::next_sort_order(conn(), space(), f), 2147483647);
  // 2^32 no longer fits 32 bits. It must come back as an error, since cutting it to its low 32
  // bits would give 0. The shift needs the 64-bit operand, because an int cannot be shifted by 32.
  conn().execute("UPDATE bookmarks SET sort_order = ?1 WHERE id = ?2", std::int64_t{1} << 32, kids[2]);
  EXPECT_EQ(db::next_sort_order(conn(), space(), f).error().code, "DATABASE_ERROR");
}

TEST_F(SiblingOrderTest, RenumberWritesPositionsWithOneTime) {
  std::string f = folder("F");
  std::vector<std::string> kids{add("a", f), add("b", f), add("c", f)};
  // After these two updates b and c tie at 5 and a stands at 9, so the order is b, c, a and the
  // new numbers are a 2, b 0, c 1.
  conn().execute("UPDATE bookmarks SET sort_order = 5, updated_at = 'old' WHERE parent_id = ?1", f);
  conn().execute("UPDATE bookmarks SET sort_order = 9 WHERE id = ?1", kids[0]);
  ASSERT_TRUE(db::renumber_siblings(conn(), space(), f).ok());
  // Equal sort orders keep their insertion order.
  EXPECT_EQ(sort_orders(kids), (std::vector<int>{2, 0, 1}));
  // One distinct value means the whole group shares a single timestamp, not one taken per row.
  EXPECT_EQ(scalar<int>("SELECT COUNT(DISTINCT updated_at) FROM bookmarks WHERE parent_id = ?1", f), 1);
  EXPECT_NE(scalar<std::string>("SELECT updated_at FROM bookmarks WHERE id = ?1", kids[0]), "old");
}

TEST_F(SiblingOrderTest, SingleSiblingKeepsItsSortOrder) {
  std::string f = folder("F");
  std::string only = add("only", f);
  conn().execute("UPDATE bookmarks SET sort_order = 5, updated_at = 'old' WHERE id = ?1", only);
  // A group of one is skipped: its 5 does not become 0 and its time stays 'old'.
  ASSERT_TRUE(db::renumber_siblings(conn(), space(), f).ok());
  EXPECT_EQ(sort_orders({only}), std::vector<int>{5});
  EXPECT_EQ(scalar<std::string>("SELECT updated_at FROM bookmarks WHERE id = ?1", only), "old");

  // Placing it explicitly does number it.
  ASSERT_TRUE(db::move_to_index(conn(), only, 3, space(), f).ok());
  // Index 3 lies past the end of a group of one, so it is clamped to position 0.
  EXPECT_EQ(sort_orders({only}), std::vector<int>{0});
  EXPECT_NE(scalar<std::string>("SELECT updated_at FROM bookmarks WHERE id = ?1", only), "old");
}

TEST_F(SiblingOrderTest, RenumberAtTheTopLevelLeavesOtherSpacesAlone) {
  std::string a = add("a"), b = add("b");
  std::string other = other_space();
  std::string x = add("x", std::nullopt, std::nullopt, false, other);
  std::string y = add("y", std::nullopt, std::nullopt, false, other);
  // Both spaces now hold top-level rows numbered 10 and 11. Their parent is NULL alike, so only
  // the space id keeps x and y out of the renumbering.
  conn().execute_batch("UPDATE bookmarks SET sort_order = sort_order + 10");
  ASSERT_TRUE(db::renumber_siblings(conn(), space(), std::nullopt).ok());
  EXPECT_EQ(sort_orders({a, b, x, y}), (std::vector<int>{0, 1, 10, 11}));
}

TEST_F(SiblingOrderTest, MoveToIndex) {
  struct Case {
    int moved;  // index into A, B, C, D
    // Where the row goes in the list without it; negative or too large means last.
    std::int32_t position;
    std::vector<std::string> order;
  };
  // The position counts after the moved row is taken out. For {3, 1}, D leaves A, B, C and goes in
  // at 1, giving A, D, B, C. For {1, 3}, B leaves A, C, D and 3 is the end. The smallest 32-bit
  // value is handled like -1.
  const std::vector<Case> cases{
      {3, 1, {"A", "D", "B", "C"}},
      {0, 10, {"B", "C", "D", "A"}},
      {1, -1, {"A", "C", "D", "B"}},
      {1, 0, {"B", "A", "C", "D"}},
      {1, 3, {"A", "C", "D", "B"}},
      {2, 2, {"A", "B", "C", "D"}},
      {0, -2147483647 - 1, {"B", "C", "D", "A"}},
  };
  const std::vector<std::string> names{"A", "B", "C", "D"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    // A new folder per case, so no case starts from the order the last one left.
    std::string f = folder("F");
    std::vector<std::string> ids;
    for (const auto& n : names) ids.push_back(add(n, f));
    ASSERT_TRUE(db::move_to_index(conn(), ids[c.moved], c.position, space(), f).ok());
    auto got = conn()
                   .query("SELECT title FROM bookmarks WHERE parent_id = ?1 ORDER BY sort_order", f)
                   .collect([](const db::Row& r) { return r.get<std::string>(0); });
    EXPECT_EQ(got, c.order);
    // The order alone would also pass with gaps; a largest value of 3 for four rows shows they
    // were numbered from 0 without any.
    EXPECT_EQ(scalar<int>("SELECT MAX(sort_order) FROM bookmarks WHERE parent_id = ?1", f), 3);
  }
}

TEST_F(SiblingOrderTest, MoveToIndexOfANonSiblingWritesNothing) {
  std::string f = folder("F");
  std::string a = add("a", f);
  std::string outside = add("outside");
  conn().execute_batch("UPDATE bookmarks SET sort_order = 4, updated_at = 'old'");
  // Both calls succeed although they do nothing. Placing a row explicitly renumbers even a group
  // of one, so a keeping its 4 shows that the siblings were not touched either.
  ASSERT_TRUE(db::move_to_index(conn(), outside, 0, space(), f).ok());
  ASSERT_TRUE(db::move_to_index(conn(), "missing", 0, space(), f).ok());
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE updated_at != 'old'"), 0);
  EXPECT_EQ(sort_orders({a, outside}), (std::vector<int>{4, 4}));
}

TEST_F(SiblingOrderTest, SetSortOrderFollowsTheList) {
  std::string a = add("a"), b = add("b");
  // An unknown id still uses up its position: b gets 0, "missing" takes 1 and a gets 2.
  ASSERT_TRUE(db::set_sort_order(conn(), std::vector<std::string>{b, "missing", a}).ok());
  EXPECT_EQ(sort_orders({a, b}), (std::vector<int>{2, 0}));
}

TEST_F(SiblingOrderTest, AncestorOrSelf) {
  std::string top = folder("top");
  std::string mid = folder("mid", top);
  std::string leaf = add("leaf", mid);
  EXPECT_TRUE(db::is_ancestor_or_self(conn(), leaf, leaf));
  EXPECT_TRUE(db::is_ancestor_or_self(conn(), leaf, top));
  EXPECT_TRUE(db::is_ancestor_or_self(conn(), mid, top));
  EXPECT_FALSE(db::is_ancestor_or_self(conn(), top, leaf));
  EXPECT_FALSE(db::is_ancestor_or_self(conn(), "missing", top));
  // An id equals itself whether or not a row exists, unlike the line above, where the walk finds
  // nothing to climb.
  EXPECT_TRUE(db::is_ancestor_or_self(conn(), "missing", "missing"));
}

TEST_F(SiblingOrderTest, LoopsInDamagedDataEndTheWalks) {
  std::string a = folder("a");
  std::string b = folder("b", a);
  std::string c = folder("c", b);
  std::string leaf = add("leaf", c);
  conn().execute("UPDATE bookmarks SET parent_id = ?1 WHERE id = ?2", c, a);  // a -> c -> b -> a

  // No answer can be trusted, so a move that asks is refused.
  EXPECT_TRUE(db::is_ancestor_or_self(conn(), leaf, "elsewhere"));
  EXPECT_TRUE(db::is_ancestor_or_self(conn(), leaf, a));

  std::vector<std::string> ids{leaf, a};
  auto paths = db::get_bookmark_paths(conn(), ids);
  ASSERT_TRUE(paths.ok());
  // From leaf the walk meets c, b and a, then stops because a's parent c was already seen; the
  // path lists them outermost first. From a it meets c and b and stops at a itself, so an item
  // does not appear in its own path.
  EXPECT_EQ(path_titles(paths->at(leaf)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(path_titles(paths->at(a)), (std::vector<std::string>{"b", "c"}));
}

TEST_F(SiblingOrderTest, AncestorWalkStopsAtTheDepthCap) {
  std::string parent = folder("f0");
  std::string first = parent;
  conn().execute_batch("BEGIN");
  // The deepest folder ends up with kMaxTreeDepth + 1 ancestors counting f0, one more than the
  // walk will climb.
  for (int i = 1; i <= db::kMaxTreeDepth + 1; ++i) {
    std::string id = "deep-" + std::to_string(i);
    conn().execute(
        "INSERT INTO bookmarks (id, parent_id, title, is_folder, space_id, created_at, updated_at) "
        "VALUES (?1, ?2, ?1, 1, ?3, 't', 't')",
        id, parent, space());
    parent = id;
  }
  conn().execute_batch("COMMIT");
  // Giving up at the cap answers true, as a loop does, so an unfinished walk is not taken for "not
  // an ancestor".
  EXPECT_TRUE(db::is_ancestor_or_self(conn(), parent, "never"));
  std::vector<std::string> ids{parent};
  auto paths = db::get_bookmark_paths(conn(), ids);
  ASSERT_TRUE(paths.ok());
  EXPECT_EQ(paths->at(parent).size(), static_cast<std::size_t>(db::kMaxTreeDepth));
  // The path keeps the nearest ancestors and loses the outermost, f0.
  EXPECT_NE(paths->at(parent).front().id, first);
}

TEST_F(SiblingOrderTest, PathsOfNestedItems) {
  EXPECT_TRUE(db::get_bookmark_paths(conn(), std::vector<std::string>{})->empty());
  std::string work = folder("Work");
  std::string projects = folder("Projects", work);
  std::string b1 = add("b1", projects);
  std::string b2 = add("b2", projects);
  std::string top = add("top");
  // Six ids with b1 twice give five entries. An unknown id gets an empty path, just like a
  // top-level item, so callers cannot tell the two apart by the path.
  std::vector<std::string> ids{b1, projects, b2, top, "missing", b1};
  auto paths = db::get_bookmark_paths(conn(), ids);
  ASSERT_TRUE(paths.ok());
  EXPECT_EQ(paths->size(), 5u);
  EXPECT_EQ(paths->at(b1), (std::vector<PathEntry>{{work, "Work"}, {projects, "Projects"}}));
  EXPECT_EQ(paths->at(b2), paths->at(b1));
  EXPECT_EQ(paths->at(projects), (std::vector<PathEntry>{{work, "Work"}}));
  EXPECT_TRUE(paths->at(top).empty());
  EXPECT_TRUE(paths->at("missing").empty());
}

TEST_F(SiblingOrderTest, PathsForMoreIdsThanOneStatementBinds) {
  std::string f = folder("F");
  std::string b = add("b", f);
  std::vector<std::string> ids;
  // More than SQLite's default limit of 32,766 bound parameters, so binding one per id in a single
  // statement would fail. The only real id goes last, where a lookup that stopped early would miss
  // it.
  for (int i = 0; i < 40000; ++i) ids.push_back("id-" + std::to_string(i));
  ids.push_back(b);
  auto paths = db::get_bookmark_paths(conn(), ids);
  ASSERT_TRUE(paths.ok()) << paths.error().message;
  EXPECT_EQ(paths->size(), ids.size());
  EXPECT_EQ(path_titles(paths->at(b)), std::vector<std::string>{"F"});
}

}  // namespace
}  // namespace tessaravine::testing

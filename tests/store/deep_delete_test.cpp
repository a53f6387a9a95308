// Deleting folders and spaces whose folder chains are deeper than the
// engine lets cascades nest.

#include "shared/db/bookmark_changes.h"
#include "shared/db/spaces.h"
#include "tests/store/store_fixture.h"

namespace tessaravine::testing {
namespace {

using DeepDeleteTest = StoreTest;

// Foreign key cascades count against SQLite's trigger depth, 1000 by default, so a chain of 1500
// can't be removed by one cascade from its top.
constexpr int kDepth = 1500;

// A chain "c0" > "c1" > ... of folders in the space, the last holding a
// tagged bookmark "leaf"; the ids are the titles.
void make_chain(db::Connection& conn, const std::string& space, const std::string& prefix = "c") {
  // A single transaction spares a commit for each of the 1500 inserts.
  conn.execute_batch("BEGIN");
  for (int i = 0; i < kDepth; ++i) {
    // Stays null for the first folder, which puts it at the top level; each parent is inserted
    // before its child, as the foreign key demands.
    std::optional<std::string> parent;
    if (i > 0) parent = prefix + std::to_string(i - 1);
    conn.execute(
        "INSERT INTO bookmarks (id, parent_id, title, is_folder, sort_order, space_id, created_at, updated_at) "
        "VALUES (?1, ?2, ?1, 1, 0, ?3, 't', 't')",
        prefix + std::to_string(i), parent, space);
  }
  // The leaf hangs below folder 1499, so it goes only if a deletion reaches the very end.
  conn.execute(
      "INSERT INTO bookmarks (id, parent_id, title, url, is_folder, sort_order, space_id, created_at, updated_at) "
      "VALUES (?1, ?2, ?1, 'u', 0, 0, ?3, 't', 't')",
      prefix + "leaf", prefix + std::to_string(kDepth - 1), space);
  conn.execute("INSERT INTO tags (id, name, space_id, created_at) VALUES (?1, ?1, ?2, 't')", prefix + "tag", space);
  conn.execute("INSERT INTO bookmark_tags (bookmark_id, tag_id) VALUES (?1, ?2)", prefix + "leaf", prefix + "tag");
  conn.execute_batch("COMMIT");
}

TEST_F(DeepDeleteTest, AFolderChainOfAnyDepthIsDeleted) {
  make_chain(conn(), space());
  std::string kept = add("kept");
  // Deleting "c0" must take the 1500 folders, the leaf and its tag link, and leave the unrelated
  // bookmark.
  ASSERT_TRUE(db::delete_bookmark(conn(), "c0").ok());
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 1);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmark_tags"), 0);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags"), 1);  // tags stay
}

TEST_F(DeepDeleteTest, ADeletionFromTheMiddleLeavesTheUpperPartAsItWas) {
  make_chain(conn(), space());
  ASSERT_TRUE(db::delete_bookmark(conn(), "c10").ok());
  // Folders c0 to c9 remain, and the last of them must still hang on its parent.
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 10);
  EXPECT_EQ(scalar<std::string>("SELECT parent_id FROM bookmarks WHERE id = 'c9'"), "c8");
}

// The count is the listed rows that went, not their descendants.
TEST_F(DeepDeleteTest, TheBatchDeleteCountsTheListedRowsOnly) {
  // Different prefixes keep the ids of the two chains apart.
  make_chain(conn(), space(), "a");
  make_chain(conn(), space(), "b");
  std::string plain = add("plain");
  const std::vector<std::string> ids = {"a0", "b700", plain, "missing"};
  auto deleted = db::delete_bookmarks(conn(), ids);
  ASSERT_TRUE(deleted.ok()) << deleted.error().display();
  // "missing" adds nothing to the count and doesn't fail the batch.
  EXPECT_EQ(*deleted, 3);
  // All of chain a, the plain bookmark and b700 downwards are gone, leaving b0 to b699.
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 700);
  EXPECT_EQ(scalar<std::string>("SELECT parent_id FROM bookmarks WHERE id = 'b699'"), "b698");
}

TEST_F(DeepDeleteTest, ASpaceWithADeepChainIsDeleted) {
  std::string other = other_space();
  make_chain(conn(), other);
  ASSERT_TRUE(db::delete_space(conn(), other).ok());
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 0);
  // Unlike a folder's deletion, a space's takes its tags along.
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM tags"), 0);
}

}  // namespace
}  // namespace tessaravine::testing

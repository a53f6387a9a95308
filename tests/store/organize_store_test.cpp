// The store's part of the AI organisation: creating inside a caller's
// transaction, folder paths over damaged parent links, and an apply's
// transaction.

#include <gtest/gtest.h>

#include "shared/db/organize.h"
#include "tests/store/store_fixture.h"

namespace tessaravine::testing {
namespace {

class OrganizeStoreTest : public StoreTest {};

TEST_F(OrganizeStoreTest, CreateWithTagsInsideACallersTransaction) {
  conn().execute_batch("BEGIN");
  const std::string id = add("inside", std::nullopt, std::vector<std::string>{"t1", "t2"});
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(conn().in_transaction());  // the caller's transaction is still open
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmark_tags WHERE bookmark_id = ?1", id), 2);
  conn().execute_batch("ROLLBACK");
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks WHERE id = ?1", id), 0);
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmark_tags"), 0);
}

TEST_F(OrganizeStoreTest, OneTransactionKeepsAllOrNothing) {
  auto failed = db::in_one_transaction<int>(conn(), [&]() -> Result<int> {
    folder("made first");
    return AppError::validation("stop");
  });
  EXPECT_APP_ERROR(failed, "VALIDATION_ERROR", "stop");
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 0);

  auto kept = db::in_one_transaction<int>(conn(), [&]() -> Result<int> {
    folder("kept");
    return 1;
  });
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM bookmarks"), 1);
}

TEST_F(OrganizeStoreTest, FolderPathsEndAtBreaksAndLoops) {
  const std::string a = folder("A");
  const std::string b = folder("B", a);
  const std::string leaf = add("leaf", b);
  const std::string top = add("top");
  EXPECT_EQ(db::get_bookmark_folder_path(conn(), leaf), "A/B");
  EXPECT_EQ(db::get_bookmark_folder_path(conn(), top), "");
  EXPECT_EQ(db::get_bookmark_folder_path(conn(), "no-such-row"), "");

  conn().execute_batch("PRAGMA foreign_keys = OFF");
  // A parent that no longer exists shortens the path.
  conn().execute("UPDATE bookmarks SET parent_id = 'gone' WHERE id = ?1", a);
  EXPECT_EQ(db::get_bookmark_folder_path(conn(), leaf), "A/B");
  // A and B as each other's parent: the walk stops where it comes round.
  conn().execute("UPDATE bookmarks SET parent_id = ?1 WHERE id = ?2", b, a);
  EXPECT_EQ(db::get_bookmark_folder_path(conn(), leaf), "A/B");
  auto below = db::collect_folder_children(conn(), a);
  ASSERT_TRUE(below.ok());
  ASSERT_EQ(below->size(), 1u);
  EXPECT_EQ((*below)[0].id, leaf);
}

}  // namespace
}  // namespace tessaravine::testing

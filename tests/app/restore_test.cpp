// The restore marker and the replacement of the database at start-up.

#include <gtest/gtest.h>

#include "app/backup/backup_files.h"
#include "app/backup/restore.h"
#include "shared/db/backup.h"
#include "shared/json/settings_forms.h"
#include "tests/core/db_helpers.h"
#include "tests/store/store_fixture.h"

namespace tessaravine::testing {
namespace {

namespace fs = std::filesystem;
using namespace app::backup;

class Restore : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    add("kept");
    auto made = create_backup(conn(), dir() / "backups");
    ASSERT_TRUE(made.ok());
    backup_ = *made->backup_path;
    add("after the backup");
  }
  fs::path live() const { return dir() / "tessaravine.db"; }
  fs::path marker() const { return dir() / kRestoreMarkerFile; }
  std::int64_t live_count() {
    auto conn = tv_test::open_keyed(live());
    return db::count_bookmark_rows(conn);
  }
  void close_live() { conn().close(); }

  std::string backup_;
};

TEST_F(Restore, ScheduleThenReplaceAtStart) {
  auto scheduled = restore_from_backup(dir().path(), live(), backup_);
  ASSERT_TRUE(scheduled.ok()) << scheduled.error().display();
  EXPECT_EQ(json::to_text(*scheduled),
            R"({"success":true,"message":"Restore scheduled. Please restart the application.","restoredCount":1})");
  const auto text = read_file(marker());
  EXPECT_TRUE(text.starts_with(R"({"backup_path":")" + backup_ + R"(","bookmark_count":1,"created_at":")")) << text;
  EXPECT_TRUE(text.ends_with(R"(+00:00"})")) << text;

  close_live();
  write_file(with_extension(live(), "db.pre_restore_backup"), "an older safety copy");
  auto done = execute_pending_restore(dir().path(), live());
  ASSERT_TRUE(done.ok()) << done.error().display();
  EXPECT_TRUE(*done);
  EXPECT_EQ(live_count(), 1);
  for (const char* gone : {"db-wal", "db-shm", "db.pre_restore_backup"}) {
    EXPECT_FALSE(fs::exists(with_extension(live(), gone))) << gone;
  }
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(fs::exists(backup_));
  EXPECT_EQ(execute_pending_restore(dir().path(), live()).value(), false);
}

TEST_F(Restore, CommandRefusals) {
  auto refused = [&](const std::string& path) {
    auto result = restore_from_backup(dir().path(), live(), path);
    EXPECT_FALSE(result.ok()) << path;
    return result.ok() ? AppError{} : result.error();
  };
  EXPECT_EQ(refused((dir() / "missing.db").string()), AppError::not_found("Backup file not found"));
  EXPECT_EQ(refused(live().string()), AppError::validation("Backup file is the live database"));
  write_file(dir() / "text.db", "not a database at all, but long enough to be looked at .........");
  {
    auto plain = db::Connection::open((dir() / "plain.db").string());
    plain.execute_batch("CREATE TABLE bookmarks (id TEXT)");
  }
  for (const char* name : {"text.db", "plain.db"}) {
    EXPECT_EQ(refused((dir() / name).string()), AppError::validation("Backup does not contain valid bookmarks table"));
  }
  fs::create_directories(dir() / "folder.db");
  EXPECT_EQ(refused((dir() / "folder.db").string()).code, "DATABASE_ERROR");
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(Restore, MarkerFailuresAtStart) {
  close_live();
  struct Case {
    std::string marker;
    std::string code;
    std::string message_start;
    bool marker_kept;
  };
  const Case cases[] = {
      {"{nope", "DATABASE_ERROR", "Invalid restore marker: ", true},
      {"\xff\xfe", "DATABASE_ERROR", "Failed to read restore marker: ", true},
      {R"({"backup_path":5})", "VALIDATION_ERROR", "Invalid backup path in marker", true},
      {R"(["x"])", "VALIDATION_ERROR", "Invalid backup path in marker", true},
      {R"({"backup_path":"/nowhere/x.db"})", "NOT_FOUND", "Backup file no longer exists", false},
      {R"({"backup_path":")" + live().string() + R"("})", "VALIDATION_ERROR", "Backup file is the live database", false},
  };
  for (const auto& c : cases) {
    write_file(marker(), c.marker);
    auto result = execute_pending_restore(dir().path(), live());
    ASSERT_FALSE(result.ok()) << c.marker;
    EXPECT_EQ(result.error().code, c.code) << c.marker;
    EXPECT_TRUE(result.error().message.starts_with(c.message_start)) << result.error().message;
    EXPECT_EQ(fs::exists(marker()), c.marker_kept) << c.marker;
    EXPECT_EQ(live_count(), 2);
  }
  // The marker's other members are not needed.
  write_file(marker(), R"({"created_at":1,"backup_path":")" + backup_ + R"("})");
  EXPECT_EQ(execute_pending_restore(dir().path(), live()).value(), true);
  EXPECT_EQ(live_count(), 1);
}

TEST_F(Restore, AnotherConnectionKeepsTheMarker) {
  ASSERT_TRUE(restore_from_backup(dir().path(), live(), backup_).ok());
  // The fixture's connection stands for another program holding the file.
  conn().query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks");
  auto result = execute_pending_restore(dir().path(), live());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "DATABASE_ERROR");
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(with_extension(live(), "db.pre_restore_backup")));
  EXPECT_EQ(conn().query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks"), 2);

  close_live();
  EXPECT_EQ(execute_pending_restore(dir().path(), live()).value(), true);
  EXPECT_EQ(live_count(), 1);
}

TEST(RestoreWithoutDatabase, NoSafetyCopyIsMade) {
  TempDir dir;
  {
    auto conn = tv_test::open_keyed(dir / "source.db");
    conn.execute_batch("CREATE TABLE bookmarks (id TEXT); INSERT INTO bookmarks VALUES ('a');");
  }
  write_file(dir / kRestoreMarkerFile, R"({"backup_path":")" + (dir / "source.db").string() + R"("})");
  EXPECT_EQ(execute_pending_restore(dir.path(), dir / "tessaravine.db").value(), true);
  auto conn = tv_test::open_keyed(dir / "tessaravine.db");
  EXPECT_EQ(db::count_bookmark_rows(conn), 1);
  EXPECT_FALSE(fs::exists(dir / "tessaravine.db.pre_restore_backup"));
}

}  // namespace
}  // namespace tessaravine::testing

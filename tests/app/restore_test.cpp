// The restore marker and the replacement of the database at start-up.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "app/backup/backup_files.h"
#include "app/backup/restore.h"
#include "shared/db/backup.h"
#include "shared/db/search.h"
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
  EXPECT_TRUE(text.ends_with(R"(+00:00","database_state":null,"restored_state":null})")) << text;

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
  RestoreStatus outcome;
  auto result = execute_pending_restore(dir().path(), live(), &outcome);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "DATABASE_ERROR");
  EXPECT_EQ(outcome.state, "deferred");
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(with_extension(live(), "db.pre_restore_backup")));
  EXPECT_EQ(conn().query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks"), 2);

  close_live();
  EXPECT_EQ(execute_pending_restore(dir().path(), live()).value(), true);
  EXPECT_EQ(live_count(), 1);
}

// The file the marker names is looked at again when the restore runs: one
// replaced or re-pointed after the restore was asked for, that does not open
// with the key, lacks what the store needs or is no file at all never
// replaces the database.
TEST_F(Restore, BackupCheckedAgainWhenApplied) {
  const fs::path chosen = dir() / "chosen.db";
  fs::copy_file(backup_, chosen);
  auto keyed_with = [&](const fs::path& path, const char* sql) {
    auto conn = tv_test::open_keyed(path);
    conn.execute_batch(sql);
  };
  struct Case {
    const char* name;
    std::function<void()> replace;
  };
  const Case cases[] = {
      {"only bookmarks(x)",
       [&] {
         fs::remove(chosen);
         keyed_with(chosen, "CREATE TABLE bookmarks (x TEXT); INSERT INTO bookmarks VALUES ('a');");
       }},
      {"no bookmarks table",
       [&] {
         fs::remove(chosen);
         keyed_with(chosen, "CREATE TABLE other (x TEXT);");
       }},
      {"not a database", [&] { write_file(chosen, std::string(8192, 'x')); }},
      {"plain database",
       [&] {
         fs::remove(chosen);
         auto plain = db::Connection::open(chosen.string());
         plain.execute_batch("CREATE TABLE bookmarks (id TEXT)");
       }},
      {"link re-pointed",
       [&] {
         fs::remove(chosen);
         keyed_with(dir() / "broken.db", "CREATE TABLE bookmarks (x TEXT);");
         fs::create_symlink(dir() / "broken.db", chosen);
       }},
      {"a pipe", [&] {
         fs::remove(chosen);
         ASSERT_EQ(::mkfifo(chosen.c_str(), 0600), 0);
       }},
  };
  close_live();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(chosen);
    fs::remove(dir() / "broken.db");
    fs::copy_file(backup_, chosen);
    ASSERT_TRUE(restore_from_backup(dir().path(), live(), chosen.string()).ok());
    c.replace();
    RestoreStatus outcome;
    auto result = execute_pending_restore(dir().path(), live(), &outcome);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(outcome.state, "failed");
    EXPECT_EQ(outcome.message, result.error().message);
    EXPECT_EQ(outcome.backup_path, chosen.string());
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_FALSE(fs::exists(dir() / "tessaravine.db.restore-tmp"));
    EXPECT_EQ(live_count(), 2);  // the database is the old one, whole
    auto conn = tv_test::open_keyed(live());
    EXPECT_EQ(db::quick_check(conn), "ok");
  }
}

// A restore replaces only the collection it was asked for over: a change
// stored after the request (a later start's work, the browser host's) drops
// it; an unchanged collection takes it, also starts later.
TEST_F(Restore, ChangesAfterTheRequestDropIt) {
  const std::string stamp = db::content_stamp(conn());
  ASSERT_TRUE(restore_from_backup(dir().path(), live(), backup_, stamp).ok());
  EXPECT_EQ(pending_restore_backup(dir().path()), backup_);
  add("written after the request");
  close_live();
  RestoreStatus outcome;
  auto dropped = execute_pending_restore(dir().path(), live(), &outcome);
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(outcome.state, "dropped");
  EXPECT_EQ(dropped.error().message,
            "The collection changed after the restore was requested, so the restore was not applied");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_EQ(live_count(), 3);

  // Unchanged since the request: applied, and the stamp survives the file's
  // own housekeeping (a checkpoint, a new log) in between.
  {
    auto conn = tv_test::open_keyed(live());
    ASSERT_TRUE(init_schema(conn).ok());
    ASSERT_TRUE(restore_from_backup(dir().path(), live(), backup_, db::content_stamp(conn)).ok());
    conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  auto applied = execute_pending_restore(dir().path(), live(), &outcome);
  ASSERT_TRUE(applied.ok()) << applied.error().display();
  EXPECT_EQ(outcome.state, "restored");
  EXPECT_EQ(live_count(), 1);
}

// The idle app taking rows into the search index changes no bookmark: a
// restore requested before it still applies.
TEST_F(Restore, SearchIndexCatchingUpKeepsTheRequest) {
  add("written before the request");
  ASSERT_TRUE(restore_from_backup(dir().path(), live(), backup_, db::content_stamp(conn())).ok());
  auto indexed = db::index_pending_rows(conn(), 1000);
  ASSERT_TRUE(indexed.ok());
  close_live();
  RestoreStatus outcome;
  auto applied = execute_pending_restore(dir().path(), live(), &outcome);
  ASSERT_TRUE(applied.ok()) << applied.error().display();
  EXPECT_EQ(outcome.state, "restored");
}

// A start that replaced the database but ended before tidying up: the next
// start sees the restored file and finishes, instead of taking it for work
// done since the request.
TEST_F(Restore, RestoredBeforeACrashIsFinished) {
  ASSERT_TRUE(restore_from_backup(dir().path(), live(), backup_, db::content_stamp(conn())).ok());
  close_live();
  const std::string marker_text = read_file(marker());
  ASSERT_TRUE(execute_pending_restore(dir().path(), live()).value());
  // As if the process had died right after the rename.
  std::string restored_stamp;
  {
    auto conn = tv_test::open_keyed(live());
    restored_stamp = db::content_stamp(conn);
  }
  auto value = nlohmann::json::parse(marker_text);
  value["restored_state"] = restored_stamp;
  write_file(marker(), value.dump());
  RestoreStatus outcome;
  EXPECT_TRUE(execute_pending_restore(dir().path(), live(), &outcome).value());
  EXPECT_EQ(outcome.state, "restored");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_EQ(live_count(), 1);
}

TEST(RestoreWithoutDatabase, NoSafetyCopyIsMade) {
  TempDir dir;
  {
    auto conn = tv_test::open_keyed(dir / "source.db");
    ASSERT_TRUE(init_schema(conn).ok());
    conn.execute_batch(
        "INSERT INTO bookmarks (id, title, created_at, updated_at) VALUES ('a', 'a', '2024', '2024');");
  }
  write_file(dir / kRestoreMarkerFile, R"({"backup_path":")" + (dir / "source.db").string() + R"("})");
  EXPECT_EQ(execute_pending_restore(dir.path(), dir / "tessaravine.db").value(), true);
  auto conn = tv_test::open_keyed(dir / "tessaravine.db");
  EXPECT_EQ(db::count_bookmark_rows(conn), 1);
  EXPECT_FALSE(fs::exists(dir / "tessaravine.db.pre_restore_backup"));
}

}  // namespace
}  // namespace tessaravine::testing

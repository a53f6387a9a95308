// The restore marker and the replacement of the database at start-up.

#include <gtest/gtest.h>

#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/backup/backup_files.h"
#include "app/backup/restore.h"
#include "shared/config/database_files.h"
#include "shared/db/backup.h"
#include "shared/db/search.h"
#include "shared/json/settings_forms.h"
#include "tests/support/db_helpers.h"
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
  fs::path marker() const { return dir() / "pending_restore.json"; }
  fs::path safety_copy() const { return dir() / "tessaravine.db.pre_restore_backup"; }
  fs::path checked_copy() const { return dir() / "tessaravine.db.restore-tmp"; }
  // Only the database (and its engine's files) and the marker are left
  // beside the live database: no copy of either.
  void expect_no_copies() {
    EXPECT_FALSE(fs::exists(safety_copy()));
    EXPECT_FALSE(fs::exists(checked_copy()));
  }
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
  EXPECT_NE(text.find(R"(+00:00","database_state":null,"restored_state":null,"backup_digest":")"), std::string::npos)
      << text;
  EXPECT_EQ(nlohmann::json::parse(text)["backup_digest"].get<std::string>().size(), 64u) << text;

  close_live();
  write_file(safety_copy(), "an older safety copy");
  auto done = execute_pending_restore(dir().path(), live());
  ASSERT_TRUE(done.ok()) << done.error().display();
  EXPECT_TRUE(*done);
  EXPECT_EQ(live_count(), 1);
  for (const char* gone : {"tessaravine.db-wal", "tessaravine.db-shm", "tessaravine.db.pre_restore_backup"}) {
    EXPECT_FALSE(fs::exists(dir() / gone)) << gone;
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
      {R"({"backup_path":")" + live().string() + R"("})", "VALIDATION_ERROR", "Backup file is the live database",
       false},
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
  EXPECT_EQ(outcome.state, RestoreState::deferred);
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(safety_copy()));
  EXPECT_EQ(conn().query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks"), 2);

  close_live();
  EXPECT_EQ(execute_pending_restore(dir().path(), live()).value(), true);
  EXPECT_EQ(live_count(), 1);
}

// The file the marker names is looked at again when the restore runs: one
// replaced or re-pointed after the restore was asked for, that does not open
// with the key, lacks what the store needs or is no file at all never
// replaces the database, also under a marker of an older version (no digest
// of the backup), and no copy is left beside the database.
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
      {"a pipe",
       [&] {
         fs::remove(chosen);
         ASSERT_EQ(::mkfifo(chosen.c_str(), 0600), 0);
       }},
  };
  close_live();
  for (bool older_marker : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (older_marker ? ", older marker" : ""));
      fs::remove(chosen);
      fs::remove(dir() / "broken.db");
      fs::copy_file(backup_, chosen);
      ASSERT_TRUE(restore_from_backup(dir().path(), live(), chosen.string()).ok());
      c.replace();
      if (older_marker) write_file(marker(), nlohmann::json{{"backup_path", chosen.string()}}.dump());
      RestoreStatus outcome;
      auto result = execute_pending_restore(dir().path(), live(), &outcome);
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(outcome.state, RestoreState::failed);
      EXPECT_EQ(outcome.message, result.error().message);
      EXPECT_EQ(outcome.backup_path, chosen.string());
      EXPECT_FALSE(fs::exists(marker()));
      expect_no_copies();
      EXPECT_EQ(live_count(), 2);  // the database is the old one, whole
      auto conn = tv_test::open_keyed(live());
      EXPECT_EQ(db::quick_check(conn), "ok");
    }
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
  EXPECT_EQ(outcome.state, RestoreState::dropped);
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
  EXPECT_EQ(outcome.state, RestoreState::restored);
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
  EXPECT_EQ(outcome.state, RestoreState::restored);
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
  EXPECT_EQ(outcome.state, RestoreState::restored);
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_EQ(live_count(), 1);
}

// The restore puts in the bytes the user confirmed: a backup file replaced by
// another valid backup after the request (a cloud-synced folder does this)
// is not applied, also under a marker of an older version, which holds only
// the count the user was shown.
TEST_F(Restore, BackupReplacedByAnotherBackupIsNotApplied) {
  add("only in the other backup");
  auto other = create_backup(conn(), dir() / "other");
  ASSERT_TRUE(other.ok());
  conn().execute_batch("DELETE FROM bookmarks WHERE title = 'only in the other backup'");
  close_live();
  const fs::path chosen = dir() / "chosen.db";
  struct Case {
    const char* name;
    std::function<void()> schedule;
  };
  const Case cases[] = {
      {"requested now", [&] { ASSERT_TRUE(restore_from_backup(dir().path(), live(), chosen.string()).ok()); }},
      {"older marker",
       [&] {
         write_file(marker(), nlohmann::json{{"backup_path", chosen.string()},
                                             {"bookmark_count", 1},
                                             {"created_at", "2024-01-02T03:04:05+00:00"}}
                                  .dump());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::copy_file(backup_, chosen, fs::copy_options::overwrite_existing);
    c.schedule();
    fs::copy_file(*other->backup_path, chosen, fs::copy_options::overwrite_existing);
    RestoreStatus outcome;
    auto result = execute_pending_restore(dir().path(), live(), &outcome);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), AppError::validation("The backup file changed after the restore was requested, so "
                                                   "the restore was not applied; choose it again to restore it"));
    EXPECT_EQ(outcome.state, RestoreState::failed);
    EXPECT_EQ(outcome.message, result.error().message);
    EXPECT_FALSE(fs::exists(marker()));
    expect_no_copies();
    EXPECT_EQ(live_count(), 2);
  }
}

// Runs `body` in a child process and gives its exit code (128 + the signal
// that ended it); a body that can't set up what it needs returns 77.
int in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    int code = 1;
    try {
      code = body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A restore of a backup several times the size of the live database.
class LargeRestore : public Restore {
 protected:
  void SetUp() override {
    Restore::SetUp();
    conn().execute_batch(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO bookmarks (id, title, url, is_folder, sort_order, space_id, created_at, updated_at) "
        "SELECT 'big' || i, hex(randomblob(400)), 'https://big.example/' || i, 0, i, '" +
        space() + "', '2024', '2024' FROM n");
    auto big = create_backup(conn(), dir() / "big");
    ASSERT_TRUE(big.ok());
    big_ = *big->backup_path;
    conn().execute_batch("DELETE FROM bookmarks WHERE id LIKE 'big%'; VACUUM;");
    close_live();
    live_size_ = fs::file_size(live());
    ASSERT_GT(fs::file_size(big_), live_size_ + (512u << 10));
  }

  std::string big_;
  std::uintmax_t live_size_ = 0;
};

// Whenever the old database stays, nothing the restore wrote is left beside
// it: not when a copy runs out of room, nor when the restored file fails its
// last check and the old one is put back.
TEST_F(LargeRestore, NoCopyIsLeftWhenTheOldDatabaseStays) {
  struct Case {
    const char* name;
    std::string backup;
    std::string message;
    std::function<void(RestoreStep)> at_step;
    bool limit_file_size = false;
  };
  const Case cases[] = {
      {"a copy beyond the file size limit", big_, "Restore failed: File too large", {}, true},
      {"restored file unreadable", backup_,
       "Restore failed: file is not a database; the previous database was put back",
       [&](RestoreStep step) {
         if (step == RestoreStep::after_rename) write_file(live(), std::string(8192, 'x'));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(restore_from_backup(dir().path(), live(), c.backup).ok());
    struct rlimit unlimited {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    auto* const old_handler = ::signal(SIGXFSZ, SIG_IGN);
    if (c.limit_file_size) {
      struct rlimit limited = unlimited;
      limited.rlim_cur = live_size_ + (256u << 10);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    RestoreStatus outcome;
    auto result = execute_pending_restore(dir().path(), live(), &outcome, c.at_step);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    ::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(outcome.state, RestoreState::failed);
    EXPECT_FALSE(fs::exists(marker()));
    expect_no_copies();
    EXPECT_EQ(live_count(), 2);
  }
}

// A data folder without room for both copies a restore keeps at once (the
// backup's and the safety copy) fails before either is made, also where the
// first would fit.
TEST_F(LargeRestore, DataFolderWithoutRoomFailsBeforeAnyCopy) {
  const fs::path small = dir() / "small";
  fs::create_directory(small);
  const int code = in_child([&] {
    // A tmpfs of its own, seen only by this process.
    const std::uintmax_t room = live_size_ + fs::file_size(big_) + live_size_ / 2 + (16u << 10);
    const std::string size = "size=" + std::to_string(room);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      return 77;
    }
    const fs::path db = small / "tessaravine.db";
    fs::copy_file(live(), db);
    if (!restore_from_backup(small, db, big_).ok()) return 2;
    auto result = execute_pending_restore(small, db);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(small)) ++files;
    auto conn = tv_test::open_keyed(db);
    const bool as_wanted = !result.ok() &&
                           result.error() == AppError::database("Restore failed: No space left on device") &&
                           files == 1 && db::count_bookmark_rows(conn) == 2;
    if (!as_wanted) {
      std::fprintf(stderr, "got %s and %zu files\n", result.ok() ? "a restore" : result.error().display().c_str(),
                   files);
    }
    return as_wanted ? 0 : 1;
  });
  if (code == 77) GTEST_SKIP() << "mounting a tmpfs in a mount namespace is not permitted here";
  EXPECT_EQ(code, 0);
}

// A data folder that can't be written is said to be that, not taken for a
// database in use; the restore waits for a start that can write it.
TEST_F(Restore, ReadOnlyDataFolderIsNamed) {
  ASSERT_TRUE(restore_from_backup(dir().path(), live(), backup_).ok());
  close_live();
  ASSERT_EQ(::chmod(dir().path().c_str(), 0500), 0);
  const int code = in_child([&] {
    // Root, in a user namespace of its own, holds no right over the files
    // outside it: the folder's mode binds.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWUSER) != 0) return 77;
    RestoreStatus outcome;
    auto result = execute_pending_restore(dir().path(), live(), &outcome);
    const std::string want = "The data folder " + dir().path().string() +
                             " is read-only (Permission denied), so the database cannot be replaced; the restore "
                             "will be tried at the next start";
    const RestoreStatus shown = RestoreTracker(dir().path(), outcome).status();
    const bool as_wanted = !result.ok() && result.error() == AppError::database(want) &&
                           outcome.state == RestoreState::failed && shown.state == RestoreState::failed &&
                           shown.message == want && shown.backup_path == backup_;
    if (!as_wanted) std::fprintf(stderr, "got %s\n", result.ok() ? "a restore" : result.error().display().c_str());
    return as_wanted ? 0 : 1;
  });
  ::chmod(dir().path().c_str(), 0700);
  if (code == 77) GTEST_SKIP() << "no user namespace to drop the rights of root";
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::exists(marker()));
  expect_no_copies();
  EXPECT_EQ(live_count(), 2);
}

TEST(RestoreWithoutDatabase, NoSafetyCopyIsMade) {
  TempDir dir;
  {
    auto conn = tv_test::open_keyed(dir / "source.db");
    ASSERT_TRUE(init_schema(conn).ok());
    conn.execute_batch("INSERT INTO bookmarks (id, title, created_at, updated_at) VALUES ('a', 'a', '2024', '2024');");
  }
  write_file(dir / "pending_restore.json", R"({"backup_path":")" + (dir / "source.db").string() + R"("})");
  EXPECT_EQ(execute_pending_restore(dir.path(), dir / "tessaravine.db").value(), true);
  auto conn = tv_test::open_keyed(dir / "tessaravine.db");
  EXPECT_EQ(db::count_bookmark_rows(conn), 1);
  EXPECT_FALSE(fs::exists(dir / "tessaravine.db.pre_restore_backup"));
}

}  // namespace
}  // namespace tessaravine::testing

// Backup files, settings, the scheduler's pass and the restore at start-up,
// on real database files in temporary folders.

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <boost/asio/io_context.hpp>

#include "app/backup/backup_files.h"
#include "app/backup/backup_settings.h"
#include "app/backup/cloud_dirs.h"
#include "app/backup/restore.h"
#include "app/backup/scheduler.h"
#include "app/commands/backup_commands.h"
#include "app/platform/fake/fake_platform.h"
#include "shared/db/backup.h"
#include "shared/db/db_key.h"
#include "shared/json/backup_forms.h"
#include "shared/json/settings_forms.h"
#include "shared/util/time.h"
#include "tests/store/store_fixture.h"

namespace tessaravine::testing {
namespace {

namespace fs = std::filesystem;
using namespace app;
using namespace app::backup;

// Keeps the listing's order, so comparing its result with a vector checks the sorting as well as
// the contents.
std::vector<std::string> names(const std::vector<BackupInfo>& list) {
  std::vector<std::string> out;
  for (const auto& info : list) out.push_back(info.filename);
  return out;
}

// Takes whatever entry is there, including folders, links and pipes, so a test sees what a cleanup
// left of each kind. The directory iterator gives no fixed order, hence the sort before any
// comparison.
std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// The reading goes by position: eight characters, an underscore, six characters. Digits are not
// asked for, so abcdefgh_ijklmn gives a string in the timestamp's shape that is no date. A part
// one character short, or with something after it, gives nothing.
TEST(BackupNames, TimestampsFromNames) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"tessaravine_backup_20240102_030405.db", "2024-01-02T03:04:05Z"},
      {"tessaravine_backup_abcdefgh_ijklmn.db", "abcd-ef-ghTij:kl:mnZ"},
      {"tessaravine_backup_tessaravine_backup_20240102_030405.db.db", "2024-01-02T03:04:05Z"},
      {"tessaravine_backup_manual.db", std::nullopt},
      {"tessaravine_backup_2024010_030405.db", std::nullopt},
      {"tessaravine_backup_20240102_030405_x.db", std::nullopt},
      {"tessaravine_backup__.db", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(parse_backup_timestamp(name), want) << name;

  // The way back, from Unix seconds to a name in UTC. Together with the first case above it shows
  // that a name and its time agree in both directions.
  EXPECT_EQ(backup_file_name(*parse_rfc3339_seconds("2024-01-02T03:04:05Z")), "tessaravine_backup_20240102_030405.db");
  // Prefix and suffix must both match, the suffix in lower case, and a name with a byte that is
  // not UTF-8 is refused.
  for (std::string name : {"backup_20240102_030405.db", "tessaravine_backup_20240102_030405.sqlite",
                           "tessaravine_backup_x.DB", "tessaravine_backup_\xff.db"}) {
    EXPECT_FALSE(is_backup_file_name(name)) << name;
  }
}

TEST(BackupNames, Rfc3339Reading) {
  // The offset is subtracted: 01:00 at +01:00 is midnight UTC, so 0.
  EXPECT_EQ(parse_rfc3339_seconds("1970-01-01T01:00:00+01:00"), 0);
  EXPECT_EQ(parse_rfc3339_seconds("1970-01-01T00:00:00.123456789Z"), 0);
  // A negative offset adds: midnight at -00:30 is 00:30 UTC, 30 * 60 = 1800 seconds.
  EXPECT_EQ(parse_rfc3339_seconds("1970-01-01T00:00:00-00:30"), 1800);
  // The whole string has to be a time with its zone: a date alone, a time without Z or offset,
  // month 13, text after the Z and a dot without digits each give no value.
  for (const char* bad : {"", "2024-01-02", "2024-01-02T03:04:05", "2024-13-02T03:04:05Z", "2024-01-02T03:04:05Zx",
                          "2024-01-02T03:04:05.Z", "not a time"}) {
    EXPECT_FALSE(parse_rfc3339_seconds(bad).has_value()) << bad;
  }
}

// Adds two paths below the fixture's temporary folder. The backups folder does not exist at the
// start: create_backup makes it, but a test that writes files there first has to create it. The
// file at live() is there without a test writing it.
class BackupFiles : public StoreTest {
 protected:
  fs::path backups() const { return dir() / "backups"; }
  fs::path live() const { return dir() / "tessaravine.db"; }
};

TEST_F(BackupFiles, BackupCopiesTheDatabaseAndListsItsBookmarksWithoutFolders) {
  const std::string top = folder("a");
  const std::string inner = folder("b", top);
  folder("c");
  // Odd numbers go into top and even ones into inner, five each. With the three folders the table
  // has 13 rows, 10 of them bookmarks: the listing has to say 10, the plain row count and the
  // restore 13.
  for (int i = 0; i < 10; ++i) add("x" + std::to_string(i), i % 2 ? top : inner);

  auto made = create_backup(conn(), backups(), live());
  ASSERT_TRUE(made.ok()) << made.error().display();
  const std::string name = fs::path(*made->backup_path).filename().string();
  EXPECT_TRUE(is_backup_file_name(name));
  EXPECT_EQ(made->message, "Backup created: " + name);
  // The mask leaves the nine read, write and execute bits, so the comparison demands exactly owner
  // read and write (0600).
  EXPECT_EQ(fs::status(*made->backup_path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  auto listed = list_backups(backups());
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].bookmark_count, 10);
  EXPECT_TRUE((*listed)[0].is_valid);
  EXPECT_EQ((*listed)[0].path, (backups() / name).string());
  // The listing's time equals the one read from the file's name, so a copy with a new modification
  // time would still show when the backup was made.
  EXPECT_EQ((*listed)[0].created_at, parse_backup_timestamp(name));

  // The copy opens with the engine's own calls and the same key, nothing of ours.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(made->backup_path->c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const std::string key(db::database_key());
  // The key has to be set before the first statement. Setting it does not prove it right: a wrong
  // key shows when the prepare below first reads the schema from the file.
  ASSERT_EQ(sqlite3_key(raw, key.data(), static_cast<int>(key.size())), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM bookmarks", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 13);
  // The statement goes first, because sqlite3_close refuses to close a connection that still has
  // one open.
  sqlite3_finalize(stmt);
  sqlite3_close(raw);

  // The restore's count takes folders too.
  auto restore = restore_from_backup(dir().path(), live(), *made->backup_path);
  ASSERT_TRUE(restore.ok());
  EXPECT_EQ(restore->restored_count, 13);
}

TEST_F(BackupFiles, TargetTakenThisSecondFailsAndIsLeftAlone) {
  fs::create_directories(backups());
  const std::int64_t now = current_unix_seconds();
  // Names are exact to the second, so the current second and the two after it are all taken.
  // Whichever of them create_backup picks its name in, it meets a file that exists.
  for (std::int64_t t = now; t <= now + 2; ++t) write_file(backups() / backup_file_name(t), "someone else's");
  auto made = create_backup(conn(), backups());
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().code, "DATABASE_ERROR");
  EXPECT_TRUE(made.error().message.starts_with("Backup failed: ")) << made.error().message;
  // Comparing the contents catches a target that was overwritten or emptied, and also one removed
  // while cleaning up after the failure.
  for (std::int64_t t = now; t <= now + 2; ++t) EXPECT_EQ(read_file(backups() / backup_file_name(t)), "someone else's");

  // A plain file where the folder should be fails earlier, while the folder is made, and so
  // carries another code than a failed copy.
  write_file(dir() / "file", "x");
  auto into_file = create_backup(conn(), dir() / "file");
  ASSERT_FALSE(into_file.ok());
  EXPECT_EQ(into_file.error().code, "VALIDATION_ERROR");
  EXPECT_TRUE(into_file.error().message.starts_with("Failed to create backup dir: "));
}

TEST_F(BackupFiles, ListingNamesOrderAndOddFiles) {
  fs::create_directories(backups());
  auto made = create_backup(conn(), backups());
  ASSERT_TRUE(made.ok());
  const fs::path real = *made->backup_path;
  const std::vector<std::string> copies = {"tessaravine_backup_20240102_030405.db",
                                           "tessaravine_backup_20230102_030405.db", "tessaravine_backup_manual.db"};
  // One real backup is copied under fixed names, so the expected order does not depend on the
  // clock. The original is removed next, as its name of today would turn up in the list.
  for (const auto& name : copies) fs::copy_file(real, backups() / name);
  fs::remove(real);
  // Has a backup's name but content that no key opens.
  write_file(backups() / "tessaravine_backup_00000000_000001.db", std::string(4096, 'g'));
  for (const char* skipped :
       {"backup_20240102_030405.db", "tessaravine_backup_20240102_030405.sqlite", "tessaravine_backup_x.DB"}) {
    write_file(backups() / skipped, "");
  }
  // Only regular files are looked at: a pipe would block the opening, a
  // folder or a link is not a backup.
  ASSERT_EQ(::mkfifo((backups() / "tessaravine_backup_20250101_000000.db").c_str(), 0600), 0);
  fs::create_directories(backups() / "tessaravine_backup_20250102_000000.db");
  fs::create_symlink(backups() / "tessaravine_backup_20240102_030405.db",
                     backups() / "tessaravine_backup_20250103_000000.db");
  {  // a plain database of the engine without a key
    // The scope closes this connection before the folder is listed. Its table holds one row that
    // is no folder, so a count of 1 would show that the file had been read without the key.
    auto plain = db::Connection::open((backups() / "tessaravine_backup_19990101_000000.db").string());
    plain.execute_batch("CREATE TABLE bookmarks (is_folder INTEGER); INSERT INTO bookmarks VALUES (0);");
  }

  auto listed = list_backups(backups());
  ASSERT_TRUE(listed.ok()) << listed.error().display();
  // The order is that of names descending: "manual" comes first because letters sort after digits,
  // then 2024, 2023, 1999 and 0000. The pipe, the folder and the link are dated 2025 and would
  // stand right after "manual" if they were taken in.
  EXPECT_EQ(names(*listed),
            (std::vector<std::string>{"tessaravine_backup_manual.db", "tessaravine_backup_20240102_030405.db",
                                      "tessaravine_backup_20230102_030405.db", "tessaravine_backup_19990101_000000.db",
                                      "tessaravine_backup_00000000_000001.db"}));
  // The copied database is readable and empty, so its count is a present 0. That differs from the
  // missing count of the two files below.
  EXPECT_EQ((*listed)[1].bookmark_count, 0);
  for (std::size_t i : {3u, 4u}) {  // open and keyed, but nothing decrypts
    EXPECT_TRUE((*listed)[i].is_valid);
    EXPECT_FALSE((*listed)[i].bookmark_count.has_value());
  }
  // Compares the exact text, so the keys' names and order are fixed too. The size comes from the
  // file itself, as it depends on the engine's pages.
  EXPECT_EQ(json::to_text((*listed)[1]),
            R"({"filename":"tessaravine_backup_20240102_030405.db","path":")" +
                (backups() / "tessaravine_backup_20240102_030405.db").string() + R"(","size":)" +
                std::to_string(fs::file_size(backups() / "tessaravine_backup_20240102_030405.db")) +
                R"(,"createdAt":"2024-01-02T03:04:05Z","bookmarkCount":0,"isValid":true})");
  // Looking never creates side files.
  EXPECT_FALSE(fs::exists(backups() / "tessaravine_backup_20240102_030405.db-wal"));

  // A missing folder is an empty list, not an error, and looking does not create it. A plain file
  // in its place is an error.
  EXPECT_TRUE(list_backups(dir() / "missing")->empty());
  EXPECT_FALSE(fs::exists(dir() / "missing"));
  write_file(dir() / "plain", "x");
  auto of_file = list_backups(dir() / "plain");
  ASSERT_FALSE(of_file.ok());
  EXPECT_TRUE(of_file.error().message.starts_with("Failed to read backup dir: "));
}

TEST_F(BackupFiles, RetentionPrunesOnlyDatedBackupsOldestFirst) {
  fs::create_directories(backups());
  // The day is padded to two digits, so the order of names is the order of dates.
  auto dated = [](int day) { return fmt::format("tessaravine_backup_202401{:02}_000000.db", day); };
  for (int day = 1; day <= 9; ++day) write_file(backups() / dated(day), "");
  // Nine files with a limit of 7: days 1 and 2 go, and day 3 is the first left. The second call
  // finds seven and removes nothing.
  EXPECT_EQ(cleanup_old_backups(backups(), 7).value(), 2u);
  auto left = files_in(backups());
  ASSERT_EQ(left.size(), 7u);
  EXPECT_EQ(left.front(), dated(3));
  EXPECT_EQ(cleanup_old_backups(backups(), 7).value(), 0u);
  // A missing folder counts as nothing to remove, even with the lowest limit.
  EXPECT_EQ(cleanup_old_backups(dir() / "missing", 0).value(), 0u);

  // Never a file without a dated name, a link, a folder or a pipe; never the
  // backups named to keep (the one just written, the one a pending restore
  // names), even when they are the oldest; a limit of 0 keeps one.
  const std::vector<std::string> others = {"tessaravine_backup_manual.db", "tessaravine_backup_2024010_000000.db",
                                           "tessaravine_backup_abcdefgh_ijklmn.db", "notes.txt",
                                           "tessaravine_backup_20000101_000000.db.bak"};
  // The name abcdefgh_ijklmn does get a timestamp from parse_backup_timestamp, yet the cleanup
  // must leave it alone. Pruning therefore asks for more than a name that parses.
  for (const auto& name : others) write_file(backups() / name, "");
  // The link, the folder and the pipe carry dates of 1999, older than each dated backup here. If
  // they were counted, they would be the first to go.
  fs::create_symlink(backups() / dated(9), backups() / "tessaravine_backup_19990101_000000.db");
  fs::create_directories(backups() / "tessaravine_backup_19990102_000000.db");
  ASSERT_EQ(::mkfifo((backups() / "tessaravine_backup_19990103_000000.db").c_str(), 0600), 0);
  const fs::path written = backups() / dated(3);  // a clock set back: the newest file has the oldest name
  const fs::path chosen = backups() / dated(5);
  // Days 3 to 9 are left from above, seven files. Days 3 and 5 are named to keep, so 4, 6, 7, 8
  // and 9 go, which makes 5. The link to day 9 then points nowhere but is still an entry of the
  // folder.
  EXPECT_EQ(cleanup_old_backups(backups(), 0, {written, chosen}).value(), 5u);
  // Sorted as files_in sorts. The name with 2024010_ stands after the days 03 and 05, because an
  // underscore sorts after the digits.
  std::vector<fs::path> expected = {"notes.txt",
                                    "tessaravine_backup_19990101_000000.db",
                                    "tessaravine_backup_19990102_000000.db",
                                    "tessaravine_backup_19990103_000000.db",
                                    "tessaravine_backup_20000101_000000.db.bak",
                                    dated(3),
                                    dated(5),
                                    "tessaravine_backup_2024010_000000.db",
                                    "tessaravine_backup_abcdefgh_ijklmn.db",
                                    "tessaravine_backup_manual.db"};
  EXPECT_EQ(files_in(backups()), expected);
  // The newest dated one stays when nothing is named to keep.
  fs::remove(written);
  // Day 5 is now the one dated file. A limit of 0 works as 1, so it stays.
  EXPECT_EQ(cleanup_old_backups(backups(), 0).value(), 0u);
  write_file(backups() / dated(8), "");
  // With day 8 added there are two; the older day 5 goes and day 8 stays.
  EXPECT_EQ(cleanup_old_backups(backups(), 0).value(), 1u);
  EXPECT_TRUE(fs::exists(backups() / dated(8)));
}

TEST(BackupSettings, FileReadingIsAllOrNothing) {
  TempDir dir;
  const BackupConfig defaults{false, std::nullopt, 24, 7, std::nullopt};
  // Without a file the defaults come back, and reading must not write one.
  EXPECT_EQ(load_backup_config(dir.path()), defaults);
  EXPECT_FALSE(fs::exists(dir / kBackupConfigFile));

  // A case without a value expects the defaults as a whole. The file without maxBackups, for
  // example, reads as disabled although it says enabled is true. Unknown keys are ignored, and
  // backupDir and lastBackupAt may be missing. The numbers must be whole and fit 32 bits without a
  // sign: 4294967295 is taken, 4294967296 is not. A key given twice, or text after the object,
  // refuses the file, while a trailing space does not.
  const std::pair<std::string, std::optional<BackupConfig>> cases[] = {
      {R"({"enabled":true,"intervalHours":0,"maxBackups":0,"extra":[1]})",
       BackupConfig{true, std::nullopt, 0, 0, std::nullopt}},
      {R"({"enabled":true,"backupDir":"/b","intervalHours":4294967295,"maxBackups":1,"lastBackupAt":null} )",
       BackupConfig{true, "/b", 4294967295u, 1, std::nullopt}},
      {R"({"enabled":true,"intervalHours":1})", std::nullopt},
      {R"({"enabled":true,"intervalHours":-1,"maxBackups":1})", std::nullopt},
      {R"({"enabled":true,"intervalHours":4294967296,"maxBackups":1})", std::nullopt},
      {R"({"enabled":true,"intervalHours":1.5,"maxBackups":1})", std::nullopt},
      {R"({"enabled":"yes","intervalHours":1,"maxBackups":1})", std::nullopt},
      {R"({"enabled":true,"enabled":true,"intervalHours":1,"maxBackups":1})", std::nullopt},
      {R"({"enabled":true,"intervalHours":1,"maxBackups":1} x)", std::nullopt},
      {R"([true,null,1,1,null])", std::nullopt},
      {"{\"enabled\":true,\"backupDir\":\"\xff\",\"intervalHours\":1,\"maxBackups\":1}", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    write_file(dir / kBackupConfigFile, text);
    EXPECT_EQ(load_backup_config(dir.path()), want.value_or(defaults)) << text;
  }

  // The folder's backslash and quotes have to be escaped on writing and come back unchanged on
  // reading.
  const BackupConfig stored{true, "C:\\Backups \"x\"", 2, 3, "2024-01-02T03:04:05+00:00"};
  ASSERT_TRUE(save_backup_config(dir.path(), stored).ok());
  // Fixes the written form: two spaces of indent, this order of keys, no newline at the end.
  EXPECT_EQ(read_file(dir / kBackupConfigFile),
            "{\n  \"enabled\": true,\n  \"backupDir\": \"C:\\\\Backups \\\"x\\\"\",\n  \"intervalHours\": 2,\n"
            "  \"maxBackups\": 3,\n  \"lastBackupAt\": \"2024-01-02T03:04:05+00:00\"\n}");
  EXPECT_EQ(load_backup_config(dir.path()), stored);
  EXPECT_EQ(fs::status(dir / kBackupConfigFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Saving does not create the data folder; a missing one is reported as an error.
  auto unwritable = save_backup_config(dir / "missing", stored);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_TRUE(unwritable.error().message.starts_with("Failed to write config: "));
}

TEST(BackupSchedule, DueInWholeHours) {
  // A fixed time instead of the clock, so that the cases can stand exactly on the limit.
  const std::int64_t now = *parse_rfc3339_seconds("2024-06-01T12:00:00Z");
  // The number of backups to keep plays no part in these cases, so it stays at 7.
  auto config = [](bool enabled, std::optional<std::string> dir, std::uint32_t hours, std::optional<std::string> last) {
    return BackupConfig{enabled, std::move(dir), hours, 7, std::move(last)};
  };
  struct Case {
    BackupConfig config;
    bool due;
  };
  // The age is counted in whole hours and compared with the interval. A stamp of 12:00:01 the day
  // before is 23:59:59 old, which is 23 hours and less than 24. No stamp, or one that can't be
  // read, makes a backup due. An empty folder string still counts as a folder being set; a missing
  // one does not.
  const Case cases[] = {
      {config(false, "/b", 0, std::nullopt), false},
      {config(true, std::nullopt, 0, std::nullopt), false},
      {config(true, "", 24, std::nullopt), true},
      {config(true, "/b", 24, "garbage"), true},
      {config(true, "/b", 24, "2024-05-31T11:00:00Z"), true},        // 25 hours
      {config(true, "/b", 24, "2024-05-31T12:00:00+00:00"), true},   // exactly 24
      {config(true, "/b", 24, "2024-05-31T12:00:01+00:00"), false},  // a second short
      {config(true, "/b", 24, "2024-05-31T14:00:00+02:00"), true},   // the same instant elsewhere
      {config(true, "/b", 1, "2024-06-01T14:00:00Z"), false},        // in the future
      {config(true, "/b", 0, "2024-06-01T14:00:00Z"), false},        // -2 hours < 0
      {config(true, "/b", 0, "2024-06-01T12:00:00Z"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backup_due(c.config, now), c.due) << json::to_text(c.config);
  }
}

class SchedulerPass : public BackupFiles {
 protected:
  // The base set-up runs first, since the app's data folder is the temporary folder the fixture
  // provides.
  void SetUp() override {
    BackupFiles::SetUp();
    app.set_data_dir(dir().path());
  }
  // The connection moves into DbState; the fixture's own is not used after.
  DbState& db() {
    // The first call takes the connection away from the fixture, later calls return the same
    // state. A test that needs rows must therefore add them before its first db(), as the first
    // test below does.
    if (!db_) db_ = std::make_shared<DbState>(std::move(conn()));
    return *db_;
  }

  platform::FakeEnv env;
  platform::FakeUi ui;
  boost::asio::io_context runtime;
  // Built from the three members above it. Members are initialized in the order they are declared,
  // so those three must stay ahead of this one.
  AppHandle app{std::make_shared<AppCore>(env, ui, runtime)};
  std::shared_ptr<DbState> db_;
};

TEST_F(SchedulerPass, BackupStampPruneAndEvent) {
  add("one");
  fs::create_directories(backups());
  // With the new backup these two make three files against a limit of 2, so the pass has to remove
  // the one from 2020 and leave the one from 2021.
  write_file(backups() / "tessaravine_backup_20200101_000000.db", "");
  write_file(backups() / "tessaravine_backup_20210101_000000.db", "");
  BackupScheduler scheduler(dir().path());
  ASSERT_TRUE(scheduler.update_config({true, backups().string(), 24, 2, std::nullopt}).ok());

  const std::int64_t now = current_unix_seconds();
  run_scheduler_pass(scheduler, app, db(), now);
  ASSERT_EQ(ui.events.size(), 1u);
  EXPECT_EQ(ui.events[0].first, "backup-completed");
  auto payload = nlohmann::json::parse(ui.events[0].second);
  // Compares the first 55 characters, which end after "tessaravine_" in the file's name. The rest
  // holds the time of the backup and differs from run to run.
  EXPECT_EQ(ui.events[0].second.substr(0, 55), R"({"success":true,"message":"Backup created: tessaravine_)");
  EXPECT_EQ(files_in(backups()).size(), 2u);
  EXPECT_FALSE(fs::exists(backups() / "tessaravine_backup_20200101_000000.db"));
  const auto stamp = scheduler.get_config().last_backup_at;
  ASSERT_TRUE(stamp.has_value());
  // The stamp may lie up to five seconds from the time handed to the pass. The casts are there
  // because EXPECT_NEAR compares doubles.
  EXPECT_NEAR(static_cast<double>(*parse_rfc3339_seconds(*stamp)), static_cast<double>(now), 5.0);
  // The stamp must be on disk as well as in memory, or a restart would make the backup due again.
  EXPECT_EQ(load_backup_config(dir().path()), scheduler.get_config());

  // Not due again within the interval.
  run_scheduler_pass(scheduler, app, db(), now + 3600);
  // 3600 seconds are one whole hour of the 24, so the second pass adds no event.
  EXPECT_EQ(ui.events.size(), 1u);

  // A change of the settings never clears or rewinds the stamp (a page
  // holding settings read before the backup sends its old value).
  ASSERT_TRUE(scheduler.update_config({true, backups().string(), 24, 2, std::nullopt}).ok());
  EXPECT_EQ(scheduler.get_config().last_backup_at, stamp);
  EXPECT_EQ(load_backup_config(dir().path()).last_backup_at, stamp);
  ASSERT_TRUE(scheduler.update_config({true, backups().string(), 24, 2, "2000-01-01T00:00:00+00:00"}).ok());
  EXPECT_EQ(scheduler.get_config().last_backup_at, stamp);

  // The stamp of a backup keeps a change stored meanwhile.
  ASSERT_TRUE(scheduler.update_config({false, "/elsewhere", 5, 9, "x"}).ok());
  // Unlike a change of the settings, this call sets the time it is given and leaves the other
  // fields alone. The "x" sent with the update just before does not appear, while its folder, 5
  // and 9 do.
  ASSERT_TRUE(scheduler.stamp_last_backup("2024-01-01T00:00:00+00:00").ok());
  EXPECT_EQ(scheduler.get_config(), (BackupConfig{false, "/elsewhere", 5, 9, "2024-01-01T00:00:00+00:00"}));
}

TEST_F(SchedulerPass, FailureEventKeepsTheStamp) {
  write_file(dir() / "file", "x");
  BackupScheduler scheduler(dir().path());
  // The folder would lie below a plain file, so it can't be created. With an interval of 0 and no
  // stamp, a backup is due on every pass.
  ASSERT_TRUE(scheduler.update_config({true, (dir() / "file" / "sub").string(), 0, 2, std::nullopt}).ok());
  run_scheduler_pass(scheduler, app, db(), current_unix_seconds());
  // The failed pass left no stamp, so the next one tries again and reports again: two events.
  run_scheduler_pass(scheduler, app, db(), current_unix_seconds());
  ASSERT_EQ(ui.events.size(), 2u);
  EXPECT_EQ(ui.events[0].first, "backup-failed");
  auto payload = nlohmann::json::parse(ui.events[0].second);
  ASSERT_EQ(payload.size(), 1u);
  EXPECT_TRUE(payload["error"].get<std::string>().starts_with("Failed to create backup dir: "));
  EXPECT_FALSE(scheduler.get_config().last_backup_at.has_value());
}

TEST_F(SchedulerPass, BackupNowNeedsOnlyAFolder) {
  BackupScheduler scheduler(dir().path());
  auto none = commands::create_backup_now(app, db(), scheduler);
  ASSERT_FALSE(none.ok());
  // Refused before anything is stored; the check after it makes sure that no settings file
  // appeared.
  EXPECT_EQ(none.error(), AppError::validation("Backup directory not configured"));
  EXPECT_FALSE(fs::exists(dir() / kBackupConfigFile));

  // Automatic backups are off here. A backup asked for by hand needs just the folder; it sends no
  // event but does set the stamp.
  ASSERT_TRUE(scheduler.update_config({false, backups().string(), 24, 7, std::nullopt}).ok());
  auto made = commands::create_backup_now(app, db(), scheduler);
  ASSERT_TRUE(made.ok()) << made.error().display();
  EXPECT_TRUE(ui.events.empty());
  EXPECT_TRUE(scheduler.get_config().last_backup_at.has_value());

  // A folder that is the data folder itself still never gets the live file.
  ASSERT_TRUE(scheduler.update_config({false, dir().path().string(), 24, 7, std::nullopt}).ok());
  // The live file lies directly in the configured folder, so being inside that folder does not
  // protect it. The exact message shows that it is the check for the live database that refuses.
  EXPECT_EQ(commands::delete_backup(dir().path(), scheduler.get_config(), live().string()).error(),
            AppError::validation("Cannot delete the live database"));
  EXPECT_TRUE(fs::exists(live()));
}

// A backup that was written is reported as made, also when its time can't be
// kept (the data folder full, here its settings file's place taken): the
// stamp stays as it was, so the next automatic backup is not put off.
TEST_F(SchedulerPass, BackupNowIsMadeWhenItsStampCannotBeSaved) {
  BackupScheduler scheduler(dir().path());
  ASSERT_TRUE(scheduler.update_config({false, backups().string(), 24, 7, std::nullopt}).ok());
  // A folder in the settings file's place makes every later save fail. update_config has to run
  // before this, as it writes that file itself; the scheduler goes on with the settings it holds
  // in memory.
  fs::remove(dir() / kBackupConfigFile);
  fs::create_directory(dir() / kBackupConfigFile);
  auto made = commands::create_backup_now(app, db(), scheduler);
  ASSERT_TRUE(made.ok()) << made.error().display();
  ASSERT_TRUE(made->backup_path.has_value());
  EXPECT_TRUE(fs::is_regular_file(*made->backup_path));
  // A stamp that could not be saved is not kept in memory either, so memory does not run ahead of
  // the file.
  EXPECT_FALSE(scheduler.get_config().last_backup_at.has_value());
}

TEST(DeleteBackup, ChecksInOrder) {
  TempDir dir;
  const fs::path data = dir / "data";
  const fs::path backups = dir / "Backups";
  const std::string name = "tessaravine_backup_20240102_030405.db";
  fs::create_directories(data);
  fs::create_directories(backups / "sub");
  // Its path begins with the text of the backup folder's path. A check that compared plain string
  // beginnings would take Backups2 for something inside Backups.
  fs::create_directories(dir / "Backups2");
  write_file(backups / "sub" / name, "");
  write_file(dir / "Backups2" / name, "");
  write_file(backups / name, "");
  const BackupConfig config{false, backups.string(), 24, 7, std::nullopt};
  // The ASSERT leaves this lambda, not the test, so the cases after a failed one still run. ASSERT
  // macros need a function that returns nothing, which this lambda is.
  auto check = [&](const BackupConfig& c, const std::string& path, const std::string& code, const std::string& start) {
    auto result = commands::delete_backup(data, c, path);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error().code, code) << path;
    EXPECT_TRUE(result.error().message.starts_with(start)) << path << ": " << result.error().message;
  };
  // An empty config has no folder, so even an existing backup is refused.
  check({}, (backups / name).string(), "VALIDATION_ERROR", "Backup directory not configured");
  check(config, (backups / "missing.db").string(), "VALIDATION_ERROR", "Invalid path: ");
  check({false, (dir / "nope").string(), 24, 7, std::nullopt}, (backups / name).string(), "VALIDATION_ERROR",
        "Invalid backup dir: ");
  check(config, (dir / "Backups2" / name).string(), "VALIDATION_ERROR", "Backup path is outside backup directory");
  // The path is resolved before it is judged: sub/../name is the file directly in the folder. That
  // file must go, while the one of the same name in Backups2 stays.
  EXPECT_TRUE(commands::delete_backup(data, config, (backups / "sub" / ".." / name).string()).ok());
  EXPECT_FALSE(fs::exists(backups / name));
  EXPECT_TRUE(fs::exists(dir / "Backups2" / name));
}

// Only what the listing shows can be deleted: with the folder "/" or the
// data folder, no settings file, log, note, folder, link or pipe goes.
TEST(DeleteBackup, OnlyListedBackups) {
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  const std::string name = "tessaravine_backup_20240102_030405.db";
  write_file(data / "backup_config.json", "{}");
  write_file(data / "debug.log", "");
  write_file(data / "notes.txt", "");
  write_file(data / "tessaravine_backup_manual.db", "");
  fs::create_directories(data / "sub");
  // The name is right but the file lies one level down, so the listing of the data folder would
  // not show it.
  write_file(data / "sub" / name, "");
  fs::create_directories(data / "tessaravine_backup_20240102_030406.db");
  // Has a backup's name but leads to the notes; neither the link nor its target may go.
  fs::create_symlink(data / "notes.txt", data / "tessaravine_backup_20240102_030407.db");
  ASSERT_EQ(::mkfifo((data / "tessaravine_backup_20240102_030408.db").c_str(), 0600), 0);
  const std::vector<fs::path> refused = {data / "backup_config.json",
                                         data / "debug.log",
                                         data / "notes.txt",
                                         data / "sub" / name,
                                         data / "tessaravine_backup_20240102_030406.db",
                                         data / "tessaravine_backup_20240102_030407.db",
                                         data / "tessaravine_backup_20240102_030408.db"};
  // With "/" as the folder every path lies somewhere below it, so the check for being inside is no
  // help there and the others have to refuse.
  for (const std::string& folder : {data.string(), std::string("/")}) {
    const BackupConfig config{false, folder, 24, 7, std::nullopt};
    for (const fs::path& path : refused) {
      auto result = commands::delete_backup(data, config, path.string());
      ASSERT_FALSE(result.ok()) << path;
      EXPECT_EQ(result.error().code, "VALIDATION_ERROR") << path;
      // Which of the two checks refuses depends on the path and the folder, so either message will
      // do.
      EXPECT_TRUE(result.error().message.starts_with("Not a backup file: ") ||
                  result.error().message == "Backup path is outside backup directory")
          << path << ": " << result.error().message;
      // Looks at the entry itself without following it, so a link that was deleted is noticed even
      // though its target is still there.
      EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
  }
  // A name that is a backup's, but not dated, is still listed and deletable.
  const BackupConfig config{false, data.string(), 24, 7, std::nullopt};
  EXPECT_TRUE(commands::delete_backup(data, config, (data / "tessaravine_backup_manual.db").string()).ok());
  EXPECT_TRUE(fs::exists(data / "notes.txt"));
}

// The backup a pending restore names stays until the restore is cancelled.
TEST_F(BackupFiles, DeletingTheChosenBackupIsRefused) {
  auto made = create_backup(conn(), backups(), live());
  ASSERT_TRUE(made.ok());
  // Asking for the restore leaves a pending one that names this file, and that is what blocks the
  // deletion below.
  ASSERT_TRUE(restore_from_backup(dir().path(), live(), *made->backup_path).ok());
  const BackupConfig config{false, backups().string(), 24, 7, std::nullopt};
  auto refused = commands::delete_backup(dir().path(), config, *made->backup_path);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.error(),
      AppError::validation("This backup is chosen for the pending restore; cancel the restore before deleting it"));
  EXPECT_TRUE(fs::exists(*made->backup_path));
  // The value tells whether there was something to cancel: true at first, false once it is gone.
  // After that the same deletion goes through.
  EXPECT_EQ(cancel_pending_restore(dir().path()).value(), true);
  EXPECT_EQ(cancel_pending_restore(dir().path()).value(), false);
  EXPECT_TRUE(commands::delete_backup(dir().path(), config, *made->backup_path).ok());
}

TEST(BackupInfoCommand, AnyExistingFile) {
  TempDir dir;
  write_file(dir / "notes.txt", "hello");
  auto info = commands::get_backup_info((dir / "notes.txt").string());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->filename, "notes.txt");
  EXPECT_EQ(info->size, 5u);
  // This name holds no date, so the time can't come from it; it still has to be a full timestamp.
  EXPECT_TRUE(parse_rfc3339_seconds(info->created_at).has_value());
  EXPECT_EQ(commands::get_backup_info((dir / "missing").string()).error(),
            AppError::not_found("Backup file not found"));
  // Both paths exist, so they are not reported as missing; they are refused because neither ends
  // in a file's name.
  EXPECT_EQ(commands::get_backup_info("/").error(), AppError::validation("Invalid backup path"));
  EXPECT_EQ(commands::get_backup_info((dir / "..").string()).error(), AppError::validation("Invalid backup path"));
}

TEST(CloudDirs, EnvironmentRules) {
  TempDir dir;
  std::map<std::string, std::string> vars;
  // Holds the map by reference, so each change to vars below counts at the next call. An unset
  // variable gives no value, which is not the same as an empty one.
  auto lookup = [&](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  vars["OneDrive"] = "/nowhere";
  // OneDrive's variable alone is not enough: without a profile folder nothing is found.
  EXPECT_TRUE(detect_cloud_dirs(lookup).empty());
  vars["USERPROFILE"] = dir.path().string();
  // The Dropbox entry is listed if something of that name exists, even a plain file. The path from
  // OneDrive's variable is taken as given, whether or not it exists.
  write_file(dir / "Dropbox", "a plain file");
  fs::create_directories(dir / "iCloudDrive");
  EXPECT_EQ(json::to_text(detect_cloud_dirs(lookup)),
            R"([{"name":"OneDrive","path":"/nowhere","provider":"onedrive"},{"name":"Dropbox","path":")" +
                (dir / "Dropbox").string() + R"(","provider":"dropbox"},{"name":"iCloud Drive","path":")" +
                (dir / "iCloudDrive").string() + R"(","provider":"icloud"}])");
  vars["OneDrive"] = "\xff";
  fs::remove(dir / "Dropbox");
  // A variable that is not UTF-8 is dropped, and Dropbox is gone, which leaves iCloud Drive.
  EXPECT_EQ(detect_cloud_dirs(lookup).size(), 1u);

  // Without USERPROFILE the profile is HOME, and OneDrive without its
  // variable is the profile's folder of that name when it exists.
  TempDir home;
  vars.clear();
  vars["HOME"] = home.path().string();
  EXPECT_TRUE(detect_cloud_dirs(lookup).empty());
  fs::create_directories(home / "OneDrive");
  fs::create_directories(home / "Dropbox");
  EXPECT_EQ(json::to_text(detect_cloud_dirs(lookup)), R"([{"name":"OneDrive","path":")" + (home / "OneDrive").string() +
                                                          R"(","provider":"onedrive"},{"name":"Dropbox","path":")" +
                                                          (home / "Dropbox").string() + R"(","provider":"dropbox"}])");
  // The list changes completely: the first folder has no OneDrive or Dropbox entry but does have
  // iCloudDrive, and nothing from HOME is mixed in.
  vars["USERPROFILE"] = dir.path().string();  // USERPROFILE wins over HOME
  EXPECT_EQ(json::to_text(detect_cloud_dirs(lookup)),
            R"([{"name":"iCloud Drive","path":")" + (dir / "iCloudDrive").string() + R"(","provider":"icloud"}])");
}

}  // namespace
}  // namespace tessaravine::testing

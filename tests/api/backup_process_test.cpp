// Backups of the real headless application, driven through its command
// bridge: a backup now, the listing, info and delete, a restore that the next
// start carries out (checked through the HTTP API), automatic backups with a
// shortened tick, a full disk, a database held open by another program, and
// a crash inside the restore.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <thread>
#include <cstdlib>

#include "app/backup/restore.h"
#include "shared/db/backup.h"
#include "tests/api/http_test_client.h"
#include "tests/support/db_helpers.h"
#include "tests/support/command_bridge_client.h"

namespace tessaravine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// A refusal is recorded but doesn't stop the test: the function returns a value, which rules out a
// fatal assertion, so the caller goes on with the value of the failed reply.
json ok(BridgedApp& app, const std::string& cmd, const json& args = json::object()) {
  auto reply = app.client().call(cmd, args);
  EXPECT_TRUE(reply.ok) << cmd << ": " << reply.value_text;
  return reply.value;
}

// The counterpart of ok(): the command must fail, and its error value comes back so that the
// caller can compare the code and message.
json refused(BridgedApp& app, const std::string& cmd, const json& args) {
  auto reply = app.client().call(cmd, args);
  EXPECT_FALSE(reply.ok) << cmd << ": " << reply.value_text;
  return reply.value;
}

void add(BridgedApp& app, const std::string& title) {
  const std::string space = ok(app, "get_default_space")["id"];
  ok(app, "create_bookmark",
     {{"request", {{"title", title}, {"url", "https://" + title + ".example.com/"}, {"isFolder", false}}},
      {"spaceId", space}});
}

// The titles the HTTP API lists, sorted.
std::vector<std::string> api_titles(BridgedApp& app) {
  const std::string token = ok(app, "get_api_token");
  Request request{"GET", "/api/bookmarks"};
  request.headers["X-API-Token"] = token;
  auto response = http_request(kAppHttpPort, request);
  EXPECT_EQ(response.status, 200) << response.body;
  std::vector<std::string> titles;
  for (const auto& row : json::parse(response.body)) titles.push_back(row["title"]);
  // Sorting makes the result independent of the API's order, so expected lists must be written
  // alphabetically.
  std::sort(titles.begin(), titles.end());
  return titles;
}

// The defaults describe backups made only on demand: automatic ones off and no stamp of an earlier
// backup, which is sent as JSON null.
json config(const fs::path& dir, bool enabled = false, int hours = 24, int keep = 7, const json& last = nullptr) {
  return {{"enabled", enabled},
          {"backupDir", dir.string()},
          {"intervalHours", hours},
          {"maxBackups", keep},
          {"lastBackupAt", last}};
}

// Opens the file through a connection of its own, so the callers stop the app first. SQLite
// answers "ok" when it finds no damage.
std::string integrity(const fs::path& db) {
  auto conn = tv_test::open_keyed(db);
  return conn.query_scalar<std::string>("PRAGMA integrity_check");
}

using Titles = std::vector<std::string>;

// Two starts share one data folder. The first backs up alpha and beta, adds gamma and schedules a
// restore; the second must come up with alpha and beta alone.
TEST(BackupProcess, BackupListInfoDeleteAndRestoreAtNextStart) {
  TempDir backups;
  std::string path;
  BridgedApp app;  // stopped before the second start; its folders live on
  {
    add(app, "alpha");
    add(app, "beta");
    EXPECT_EQ(refused(app, "create_backup_now", json::object()),
              (json{{"code", "VALIDATION_ERROR"}, {"message", "Backup directory not configured"}}));
    EXPECT_EQ(ok(app, "list_all_backups"), json::array());
    EXPECT_EQ(ok(app, "set_backup_config", {{"config", config(backups.path())}}), nullptr);

    auto made = app.client().call("create_backup_now");
    ASSERT_TRUE(made.ok) << made.value_text;
    path = made.value["backupPath"];
    const std::string name = fs::path(path).filename().string();
    // The raw reply is compared up to the duration, which differs from run to run, so the order of
    // the keys counts as well.
    EXPECT_TRUE(made.value_text.starts_with(R"({"success":true,"message":"Backup created: )" + name +
                                            R"(","backupPath":")" + path + R"(","durationMs":)"))
        << made.value_text;
    EXPECT_TRUE(app.client().events().empty());
    // The stamp is set by a backup made on demand too, although automatic backups are off in this
    // configuration.
    EXPECT_FALSE(ok(app, "get_backup_config")["lastBackupAt"].is_null());

    auto listed = ok(app, "list_all_backups");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["bookmarkCount"], 2);
    EXPECT_EQ(listed[0]["isValid"], true);
    EXPECT_EQ(ok(app, "get_backup_info", {{"backupPath", path}}), listed[0]);

    add(app, "gamma");
    EXPECT_EQ(ok(app, "get_restore_status"),
              (json{{"state", "none"}, {"backupPath", nullptr}, {"requestedAt", nullptr}, {"message", nullptr}}));
    // The count of 2 is that of the backup, alpha and beta, and not of the three bookmarks now in
    // the database.
    auto restore = app.client().call("restore_from_backup", {{"backupPath", path}});
    EXPECT_EQ(restore.value_text,
              R"({"success":true,"message":"Restore scheduled. Please restart the application.","restoredCount":2})");
    // The page hears of it, can ask, and can take it back.
    auto event = app.client().wait_for_event("restore-status", 5s);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->payload["state"], "pending");
    EXPECT_EQ(event->payload["backupPath"], path);
    auto pending = ok(app, "get_restore_status");
    EXPECT_EQ(pending["state"], "pending");
    EXPECT_FALSE(pending["requestedAt"].is_null());
    // Deleting the chosen file would leave the next start with nothing to restore, so the restore
    // has to be cancelled first.
    EXPECT_EQ(
        refused(app, "delete_backup", {{"backupPath", path}}),
        (json{{"code", "VALIDATION_ERROR"},
              {"message", "This backup is chosen for the pending restore; cancel the restore before deleting it"}}));
    EXPECT_EQ(ok(app, "cancel_pending_restore")["state"], "none");
    EXPECT_FALSE(fs::exists(app.data_dir() / "pending_restore.json"));
    EXPECT_EQ(ok(app, "get_restore_status")["state"], "none");
    ok(app, "restore_from_backup", {{"backupPath", path}});
    // The refused request must leave the one just scheduled in place: the second start below still
    // restores the backup in `path`.
    EXPECT_EQ(refused(app, "restore_from_backup", {{"backupPath", (app.data_dir() / "tessaravine.db").string()}}),
              (json{{"code", "VALIDATION_ERROR"}, {"message", "Backup file is the live database"}}));
    // Scheduling changes nothing in the running app, so gamma is still listed until the restart.
    EXPECT_EQ(api_titles(app), (Titles{"alpha", "beta", "gamma"}));
    app.stop();
  }
  BridgedApp::Options options;
  // The same root gives the second app the data folder of the first, together with the pending
  // restore.
  options.root = app.root();
  BridgedApp again(options);
  EXPECT_NE(again.stdout_text().find("Database restored from pending backup"), std::string::npos);
  EXPECT_EQ(api_titles(again), (Titles{"alpha", "beta"}));
  EXPECT_EQ(ok(again, "get_restore_status")["state"], "restored");
  // A finished restore removes both its marker and the copy of the old database, so a further
  // start has nothing left to apply.
  for (const char* gone : {"pending_restore.json", "tessaravine.db.pre_restore_backup"}) {
    EXPECT_FALSE(fs::exists(again.data_dir() / gone)) << gone;
  }

  // Deleting: each refusal, then the file.
  TempDir outside;
  // The file has to exist to reach the folder check: a missing path is already refused as invalid,
  // whatever folder it names.
  write_file(outside / "elsewhere.db", "");
  EXPECT_TRUE(refused(again, "delete_backup", {{"backupPath", (backups / "missing.db").string()}})["message"]
                  .get<std::string>()
                  .starts_with("Invalid path: "));
  EXPECT_EQ(refused(again, "delete_backup", {{"backupPath", (outside / "elsewhere.db").string()}}),
            (json{{"code", "VALIDATION_ERROR"}, {"message", "Backup path is outside backup directory"}}));
  EXPECT_EQ(
      refused(again, "delete_backup", {{"backupPath", (again.data_dir() / "tessaravine.db").string()}})["message"],
      "Backup path is outside backup directory");
  EXPECT_EQ(refused(again, "reveal_backup_in_folder", {{"backupPath", (backups / "missing.db").string()}}),
            (json{{"code", "NOT_FOUND"}, {"message", "Backup file not found"}}));
  EXPECT_EQ(ok(again, "delete_backup", {{"backupPath", path}}), nullptr);
  EXPECT_EQ(ok(again, "list_all_backups"), json::array());
  // A missing argument is refused with a plain string, not with the object of code and message
  // that the other refusals carry.
  EXPECT_EQ(
      refused(again, "delete_backup", json::object()),
      "invalid args `backupPath` for command `delete_backup`: command delete_backup missing required key backupPath");
}

TEST(BackupProcess, LocationChoiceAndDialogs) {
  BridgedApp::Options options;
  // The OneDrive variable is reported as it stands, although nothing here creates /od, while the
  // profile folder that doesn't exist adds no entry of its own.
  options.env = {{"USERPROFILE", "/nonexistent-profile"}, {"OneDrive", "/od"}};
  BridgedApp app(options);
  EXPECT_EQ(app.client().call("detect_cloud_dirs").value_text,
            R"([{"name":"OneDrive","path":"/od","provider":"onedrive"}])");
  // The answers are used up in order, one for each dialog; the nullopt in the middle reaches the
  // caller as null.
  app.client().queue_dialogs({"/chosen/folder", std::nullopt, "/chosen/file.db"});
  EXPECT_EQ(ok(app, "select_backup_directory"), "/chosen/folder");
  EXPECT_EQ(ok(app, "select_backup_file"), nullptr);
  EXPECT_EQ(ok(app, "select_backup_file"), "/chosen/file.db");

  // On Linux the profile folder is HOME, and OneDrive the folder of that name
  // in it when it exists.
  TempDir root;
  fs::create_directories(root / "home/OneDrive");
  BridgedApp::Options linux_like;
  linux_like.root = root.path();
  BridgedApp plain(linux_like);
  EXPECT_EQ(plain.client().call("detect_cloud_dirs").value_text,
            R"([{"name":"OneDrive","path":")" + (plain.home() / "OneDrive").string() + R"(","provider":"onedrive"}])");
}

// The data folder of an app to be started on `root`, with its backup
// settings file written beforehand.
void write_settings(const fs::path& root, const json& settings) {
  // This must be the folder the app itself derives from its home, or the settings would go unread.
  // It is made here because the app hasn't run yet.
  const fs::path data = root / "home/.local/share/com.tessaravine.app";
  fs::create_directories(data);
  write_file(data / "backup_config.json", settings.dump(2));
}

// The first run shows that a future stamp holds the scheduler back; the second, on the same data
// folder, starts with an old stamp and must make one backup and prune.
TEST(BackupProcess, SchedulerBacksUpWhenDueStampsAndPrunes) {
  TempDir backups;
  TempDir root;
  // Empty files are enough here, as retention goes by the time in the name and not by the content.
  write_file(backups / "tessaravine_backup_20000101_000000.db", "");
  write_file(backups / "tessaravine_backup_20010101_000000.db", "");
  write_file(backups / "tessaravine_backup_manual.db", "");
  BridgedApp::Options options;
  options.root = root.path();
  options.env = {{"TESSARAVINE_TEST_BACKUP_TICK_MS", "100"}};
  // Due only in the future: no backup, and a page that sends an old stamp
  // (or none) neither makes one due nor changes the stamp.
  const std::string future = "2999-01-01T00:00:00+00:00";
  write_settings(root.path(), config(backups.path(), true, 1, 2, future));
  {
    BridgedApp app(options);
    add(app, "alpha");
    ok(app, "set_backup_config", {{"config", config(backups.path(), true, 1, 2, "2000-01-01T00:00:00+00:00")}});
    ok(app, "set_backup_config", {{"config", config(backups.path(), true, 1, 2, nullptr)}});
    // Half a second spans about five ticks of 100 ms, so the scheduler has had several chances to
    // go wrong.
    EXPECT_FALSE(app.client().wait_for_event("backup-completed", 500ms).has_value());
    EXPECT_EQ(ok(app, "get_backup_config")["lastBackupAt"], future);
    app.stop();
  }
  // Two hours ago with an interval of one: due at the first tick, which may
  // come before this client connects, so the stamp is watched, not the event.
  const std::string two_hours_ago = "2000-01-01T00:00:00+00:00";
  // The settings file is written again between the runs, because the stamp can't be set through
  // set_backup_config, as the first run has just shown.
  write_settings(root.path(), config(backups.path(), true, 1, 2, two_hours_ago));
  BridgedApp app(options);
  json stored;
  // Waits up to 200 times 100 ms, about 20 seconds. If the stamp never changes, the loop simply
  // ends and the check below it reports the failure.
  for (int i = 0; i < 200; ++i) {
    stored = ok(app, "get_backup_config");
    if (stored["lastBackupAt"] != two_hours_ago) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(stored["lastBackupAt"], two_hours_ago);
  EXPECT_EQ(stored["maxBackups"], 2);
  // Retention took the oldest dated backup, never the file without a time.
  auto listed = ok(app, "list_all_backups");
  // The dated files from 2000 and 2001 and the new backup make three; with maxBackups at 2 the one
  // from 2000 goes. The manual file isn't counted against the limit, so 2 + 1 = 3 remain listed.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2]["filename"], "tessaravine_backup_20010101_000000.db");
  int made = 0;
  for (const auto& entry : listed) {
    // Only a backup made by the scheduler can hold one bookmark, alpha from the first run, since
    // the files written above are empty. A count of 1 also shows that later ticks made no second
    // backup within the hour.
    if (entry["bookmarkCount"] == 1) ++made;
  }
  EXPECT_EQ(made, 1) << listed;
  EXPECT_TRUE(fs::exists(backups / "tessaravine_backup_manual.db"));
  const auto file = json::parse(read_file(app.data_dir() / "backup_config.json"));
  EXPECT_EQ(file, stored);
  // A page that still holds the settings it read before the backup changes
  // one of them: the stamp stays.
  ok(app, "set_backup_config", {{"config", config(backups.path(), false, 1, 2, nullptr)}});
  EXPECT_EQ(ok(app, "get_backup_config")["lastBackupAt"], stored["lastBackupAt"]);
  EXPECT_EQ(ok(app, "get_backup_config")["enabled"], false);
}

// A pipe, a folder and a link with backup names in the backup folder: the
// listing, the info and a backup now answer at once; the delete takes only
// what the listing shows.
TEST(BackupProcess, OddFilesInTheBackupFolder) {
  TempDir backups;
  // Opening a pipe for reading blocks until a writer appears, so code that opened this one to
  // inspect it would hang.
  ASSERT_EQ(::mkfifo((backups / "tessaravine_backup_20240101_000000.db").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((backups / "notes.db").c_str(), 0600), 0);
  fs::create_directories(backups / "tessaravine_backup_20240101_000001.db");
  write_file(backups / "notes.txt", "mine");
  fs::create_symlink(backups / "notes.txt", backups / "tessaravine_backup_20240101_000002.db");
  BridgedApp app;
  add(app, "alpha");
  // Keeping just one backup puts the odd files with dated names within reach of retention; the
  // checks at the end show that the backup below removed none of them.
  ok(app, "set_backup_config", {{"config", config(backups.path(), false, 24, 1)}});
  // The limit of 10 seconds turns a hang on one of the pipes into a failed call.
  EXPECT_EQ(app.client().call("list_all_backups", json::object(), 10s).value, json::array());
  auto info = app.client().call("get_backup_info", {{"backupPath", (backups / "notes.db").string()}}, 10s);
  ASSERT_TRUE(info.ok) << info.value_text;
  // A file that can't be a backup is described as invalid; the command itself still succeeds.
  EXPECT_EQ(info.value["isValid"], false);
  auto made = app.client().call("create_backup_now", json::object(), 10s);
  ASSERT_TRUE(made.ok) << made.value_text;
  auto listed = app.client().call("list_all_backups", json::object(), 10s).value;
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["path"], made.value["backupPath"]);
  for (const char* name : {"notes.txt", "notes.db", "tessaravine_backup_20240101_000000.db",
                           "tessaravine_backup_20240101_000001.db", "tessaravine_backup_20240101_000002.db"}) {
    auto reply = refused(app, "delete_backup", {{"backupPath", (backups / name).string()}});
    EXPECT_TRUE(reply["message"].get<std::string>().starts_with("Not a backup file: ")) << name << ": " << reply;
    // symlink_status looks at the link itself, so a deleted link is noticed even though its target
    // is still there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(backups / name))) << name;
  }
  // With "/" as the backup folder every path lies inside it, so only the check of the file itself
  // can refuse the settings file.
  ok(app, "set_backup_config", {{"config", config("/", false, 24, 1)}});
  auto outside = refused(app, "delete_backup", {{"backupPath", (app.data_dir() / "backup_config.json").string()}});
  EXPECT_TRUE(outside["message"].get<std::string>().starts_with("Not a backup file: ")) << outside;
  EXPECT_TRUE(fs::exists(app.data_dir() / "backup_config.json"));
}

// Backup folders on a tmpfs of a few kilobytes and on a read-only tmpfs,
// seen only by the app: the failure names the OS's reason.
TEST(BackupProcess, FailuresNameTheCause) {
  TempDir full;
  TempDir read_only;
  // A trial mount in a namespace that ends with its shell: where it isn't permitted, the test is
  // skipped rather than failed.
  if (std::system(
          ("unshare -m sh -c 'mount -t tmpfs -o size=8k tmpfs " + full.path().string() + "' 2>/dev/null").c_str()) !=
      0) {
    GTEST_SKIP() << "mounting a tmpfs in a mount namespace is not permitted here";
  }
  TempDir wrapper;
  // In the inner shell $0 is the full folder and $1 the read-only one; the shift drops the latter
  // and leaves the program with its arguments. The exec calls keep the process id, so signals
  // meant for the app reach it, and the && chain keeps the app from starting without both mounts.
  write_file(wrapper / "app.sh",
             "#!/bin/sh\nexec unshare -m sh -c 'mount -t tmpfs -o size=8k tmpfs \"$0\" && "
             "mount -t tmpfs -o ro tmpfs \"$1\" && shift && exec \"$@\"' \"" +
                 full.path().string() + "\" \"" + read_only.path().string() + "\" \"" +
                 program_path("TV_APP_BIN").string() + "\" \"$@\"\n");
  fs::permissions(wrapper / "app.sh", fs::perms::owner_all);
  // The real path is kept because the variable points to the wrapper only while the app is
  // started; it is put back afterwards so that later tests run the program directly.
  const std::string real = program_path("TV_APP_BIN").string();
  ::setenv("TV_APP_BIN", (wrapper / "app.sh").string().c_str(), 1);
  BridgedApp::Options options;
  options.env = {{"TESSARAVINE_TEST_BACKUP_TICK_MS", "100"}};
  BridgedApp app(options);
  ::setenv("TV_APP_BIN", real.c_str(), 1);
  for (int i = 0; i < 50; ++i) add(app, "bookmark" + std::to_string(i));

  ok(app, "set_backup_config", {{"config", config(full.path())}});
  EXPECT_EQ(refused(app, "create_backup_now", json::object()),
            (json{{"code", "DATABASE_ERROR"}, {"message", "Backup failed: No space left on device"}}));
  // A copy that broke off halfway must not stay behind as a listed backup.
  EXPECT_EQ(ok(app, "list_all_backups"), json::array());
  ok(app, "set_backup_config", {{"config", config(read_only.path())}});
  EXPECT_EQ(refused(app, "create_backup_now", json::object()),
            (json{{"code", "DATABASE_ERROR"}, {"message", "Backup failed: Read-only file system"}}));

  // An interval of 0 hours with no earlier stamp makes a backup due at once, so the scheduler
  // meets the full disk by itself.
  ok(app, "set_backup_config", {{"config", config(full.path(), true, 0)}});
  auto event = app.client().wait_for_event("backup-failed", 20s);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->payload, (json{{"error", "Backup failed: No space left on device"}}));
  EXPECT_EQ(ok(app, "list_all_backups"), json::array());
  // A failed backup leaves no stamp, so it doesn't count as done and stays due.
  EXPECT_TRUE(ok(app, "get_backup_config")["lastBackupAt"].is_null());
  EXPECT_EQ(api_titles(app).size(), 50u);
}

// A database with alpha and beta backed up, then gamma added and the backup
// chosen for restore; the app stopped.
struct ScheduledRestore {
  TempDir backups;
  fs::path root;
  std::string backup_path;
  // Kept after it is stopped, because its folders are the ones that later starts use and
  // data_dir() asks it for the path.
  std::unique_ptr<BridgedApp> first;

  ScheduledRestore() {
    first = std::make_unique<BridgedApp>();
    root = first->root();
    add(*first, "alpha");
    add(*first, "beta");
    ok(*first, "set_backup_config", {{"config", config(backups.path())}});
    backup_path = ok(*first, "create_backup_now")["backupPath"];
    // Gamma comes after the backup, so the titles tell which database is live: alpha and beta
    // alone mean that the restore was applied, all three that it wasn't.
    add(*first, "gamma");
    ok(*first, "restore_from_backup", {{"backupPath", backup_path}});
    first->stop();
  }
  // Each call starts a new app on the same data, which then deals with the pending restore; stop
  // the one before it first.
  std::unique_ptr<BridgedApp> start(std::map<std::string, std::string> env = {}) {
    BridgedApp::Options options;
    options.root = root;
    options.env = std::move(env);
    return std::make_unique<BridgedApp>(options);
  }
  fs::path data_dir() const { return first->data_dir(); }
};

// A start while another program holds the database puts the restore off and
// says so; a later start applies it only when nothing changed meanwhile.
TEST(BackupProcess, DeferredRestoreNeverReplacesLaterWork) {
  // Both rounds begin with the same deferral and differ only in whether delta is added before the
  // next start.
  for (bool work_meanwhile : {false, true}) {
    SCOPED_TRACE(work_meanwhile ? "work meanwhile" : "no work meanwhile");
    ScheduledRestore restore;
    {
      auto holder = tv_test::open_keyed(restore.data_dir() / "tessaravine.db");
      // SQLite puts off reading a file until the first query, so this one makes sure that the
      // database is really in use. The holder lives until the end of the block, and the second
      // start finds the file free.
      EXPECT_EQ(holder.query_scalar<std::int64_t>("SELECT COUNT(*) FROM bookmarks"), 3);
      auto app = restore.start();
      EXPECT_EQ(app->stdout_text().find("Database restored from pending backup"), std::string::npos);
      EXPECT_NE(app->stderr_text().find("Failed to execute pending restore: [DATABASE_ERROR]"), std::string::npos)
          << app->stderr_text();
      EXPECT_EQ(api_titles(*app), (Titles{"alpha", "beta", "gamma"}));
      // A deferral keeps the marker, which is what lets the next start try again.
      EXPECT_TRUE(fs::exists(restore.data_dir() / "pending_restore.json"));
      auto status = ok(*app, "get_restore_status");
      EXPECT_EQ(status["state"], "deferred");
      EXPECT_EQ(status["message"], "Database is busy; the restore will be tried at the next start");
      // Delta exists only in the live database; applying the restore after this would lose it.
      if (work_meanwhile) add(*app, "delta");
      app->stop();
    }
    auto app = restore.start();
    if (work_meanwhile) {
      EXPECT_EQ(api_titles(*app), (Titles{"alpha", "beta", "delta", "gamma"}));
      auto status = ok(*app, "get_restore_status");
      EXPECT_EQ(status["state"], "dropped");
      EXPECT_EQ(status["message"],
                "The collection changed after the restore was requested, so the restore was not applied");
    } else {
      EXPECT_EQ(api_titles(*app), (Titles{"alpha", "beta"}));
      EXPECT_EQ(ok(*app, "get_restore_status")["state"], "restored");
    }
    // Applied or dropped, the request is used up, so no later start can bring it back.
    EXPECT_FALSE(fs::exists(restore.data_dir() / "pending_restore.json"));
  }
}

// The backup is looked at again when the restore runs: one replaced after
// the request (here by a file the store can't use) leaves the collection as
// it was, and the page is told.
TEST(BackupProcess, BackupReplacedAfterTheRequestIsRefusedAtStart) {
  ScheduledRestore restore;
  {
    // The new file has the same path and opens with the same key, but its bookmarks table has a
    // single column, so finding and opening the file isn't enough to accept it.
    fs::remove(restore.backup_path);
    auto broken = tv_test::open_keyed(restore.backup_path);
    broken.execute_batch("CREATE TABLE bookmarks (x TEXT); INSERT INTO bookmarks VALUES ('a');");
  }
  auto app = restore.start();
  EXPECT_EQ(app->stdout_text().find("Database restored from pending backup"), std::string::npos);
  EXPECT_EQ(api_titles(*app), (Titles{"alpha", "beta", "gamma"}));
  auto status = ok(*app, "get_restore_status");
  EXPECT_EQ(status["state"], "failed");
  EXPECT_EQ(status["backupPath"], restore.backup_path);
  EXPECT_EQ(status["message"],
            "The backup file changed after the restore was requested, so the restore was not applied; choose it "
            "again to restore it");
  // Unlike a deferral, this failure ends the request; the user has to choose a backup again.
  EXPECT_FALSE(fs::exists(restore.data_dir() / "pending_restore.json"));
  app->stop();
  EXPECT_EQ(integrity(restore.data_dir() / "tessaravine.db"), "ok");
}

// The app is killed at three points of the restore, and each time the next start must find an
// undamaged database and finish the job.
TEST(BackupProcess, CrashInsideTheRestoreLeavesAWholeDatabase) {
  for (const char* point : {"after-safety-copy", "before-rename", "after-rename"}) {
    SCOPED_TRACE(point);
    ScheduledRestore restore;
    {
      auto crashed = restore.start({{"TESSARAVINE_TEST_RESTORE_CRASH", point}});
      EXPECT_FALSE(crashed->running());
      // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137, which shows that
      // the app was killed at the chosen point and didn't exit by itself.
      EXPECT_EQ(crashed->stop(), 128 + SIGKILL);
    }
    const fs::path db = restore.data_dir() / "tessaravine.db";
    // Checked before the next start, so that a repair made by that start can't hide damage left by
    // the crash.
    EXPECT_EQ(integrity(db), "ok");
    auto app = restore.start();
    const Titles titles = api_titles(*app);
    // The two checks tell failures apart: if this one fails, the collection is neither the old nor
    // the restored one; if only the next fails, the data is whole but the restore wasn't finished.
    EXPECT_TRUE(titles == (Titles{"alpha", "beta"}) || titles == (Titles{"alpha", "beta", "gamma"}));
    EXPECT_EQ(titles, (Titles{"alpha", "beta"}));  // the marker outlives every crash point
    app->stop();
    EXPECT_EQ(integrity(db), "ok");
    EXPECT_FALSE(fs::exists(restore.data_dir() / "pending_restore.json"));
  }
}

}  // namespace
}  // namespace tessaravine::testing

/*
 * Opens JSON settings files in temporary folders, sets keys through the store and checks what a
 * save leaves on disk and in memory. A set key stays in memory until a save, which reads the file
 * again under a lock and puts just the keys set here over what it finds. Other programs are played
 * by writing the file directly between those steps. Stores opened for one file share an object, so
 * a later open also changes what an earlier handle sees.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <optional>

#include "app/core/settings_store.h"
#include "shared/util/file_lock.h"
#include "tests/support/sandbox.h"

namespace tessaravine::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::mode_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(SettingsStore, SavesPrettyPrivateFilesAndSharesOneObjectPerFile) {
  TempDir dir;
  const fs::path file = dir / "ai_config.json";
  auto store = SettingsStore::open(file);
  ASSERT_TRUE(store.ok());
  EXPECT_FALSE((*store)->get("ai_config").has_value());
  (*store)->set("ai_config", json{{"apiUrl", "u"}, {"apiKey", "k"}});
  ASSERT_TRUE((*store)->save().ok());
  // The keys come out sorted, `apiKey` before `apiUrl`, though they were set the other way round.
  // The text has no newline at its end.
  EXPECT_EQ(read_file(file), "{\n  \"ai_config\": {\n    \"apiKey\": \"k\",\n    \"apiUrl\": \"u\"\n  }\n}");
  EXPECT_EQ(mode_of(file), 0600u);

  auto again = SettingsStore::open(file);
  ASSERT_TRUE(again.ok());
  // The first handle is still held here, so the second open has to give the same object and not an
  // equal one.
  EXPECT_EQ(again->get(), store->get());
}

TEST(SettingsStore, SaveKeepsKeysAnotherProgramChanged) {
  TempDir dir;
  const fs::path file = dir / "ai_config.json";
  write_file(file, R"({"ai_tags_config":{"enabled":false},"ai_config":{"old":true}})");
  auto store = SettingsStore::open(file);
  ASSERT_TRUE(store.ok());
  // The browser host rewrites its own section after we opened the store.
  write_file(file, R"({"ai_tags_config":{"enabled":true},"ai_config":{"old":true},"ai_folder_config":{}})");
  (*store)->set("ai_config", json{{"new", true}});
  ASSERT_TRUE((*store)->save().ok());
  auto saved = json::parse(read_file(file));
  // `ai_config` was set here, so it replaces the file's value whole and `old` is gone. The two
  // other keys come from the file as it is at the save, not as it was at the open.
  EXPECT_EQ(saved, (json{{"ai_tags_config", {{"enabled", true}}},
                         {"ai_config", {{"new", true}}},
                         {"ai_folder_config", json::object()}}));
  EXPECT_EQ((*store)->get("ai_tags_config"), (json{{"enabled", true}}));

  // A later open picks up outside changes without losing unsaved ones.
  (*store)->set("pending", 1);
  write_file(file, R"({"ai_config":{"other":1}})");
  // The handle from this open is dropped at once; its effect shows through `store`. `ai_config`
  // was saved before and takes the file's value, while `pending` was never saved and stays.
  ASSERT_TRUE(SettingsStore::open(file).ok());
  EXPECT_EQ((*store)->get("pending"), json(1));
  EXPECT_EQ((*store)->get("ai_config"), (json{{"other", 1}}));
}

TEST(SettingsStore, UnparsedFilesOpenEmptyAndAreKeptAsBak) {
  // Two of these are valid JSON, an array and a string, but not an object, and are treated like
  // broken text.
  for (const std::string bad : {"{not json", "[1,2]", "", "\"text\""}) {
    TempDir dir;
    const fs::path file = dir / "ai_config.json";
    write_file(file, bad);
    auto store = SettingsStore::open(file);
    ASSERT_TRUE(store.ok()) << bad;
    EXPECT_FALSE((*store)->get("ai_config").has_value());
    (*store)->set("ai_config", 1);
    ASSERT_TRUE((*store)->save().ok());
    EXPECT_EQ(read_file(dir / "ai_config.json.bak"), bad);
    EXPECT_EQ(json::parse(read_file(file)), (json{{"ai_config", 1}}));
  }
}

TEST(SettingsStore, UnreadableFileFailsTheOpenAndTheSave) {
  TempDir dir;
  const fs::path file = dir / "ai_config.json";
  // A folder at the file's path makes reading fail for root too, which file modes would not.
  fs::create_directories(file);
  auto store = SettingsStore::open(file);
  ASSERT_FALSE(store.ok());
  EXPECT_FALSE(store.error().empty());

  const fs::path other = dir / "other.json";
  auto opened = SettingsStore::open(other);
  ASSERT_TRUE(opened.ok());
  fs::create_directories(other);  // becomes unreadable before the save
  (*opened)->set("k", 1);
  EXPECT_FALSE((*opened)->save().ok());
}

TEST(SettingsStore, ValueThatCannotBeWrittenFailsTheSaveAndLeavesTheFile) {
  TempDir dir;
  const fs::path file = dir / "s.json";
  write_file(file, R"({"a":1})");
  auto store = SettingsStore::open(file);
  ASSERT_TRUE(store.ok());
  (*store)->set("bad", json("\xff"));
  // The byte 0xff is not valid UTF-8: `set` takes it, and it fails only when the save turns the
  // values into text.
  EXPECT_FALSE((*store)->save().ok());
  EXPECT_EQ(read_file(file), R"({"a":1})");
}

// The browser host holds the lock through its own read-modify-write: a save
// waits for it and then keeps what the host wrote.
TEST(SettingsStore, SaveWaitsForTheOtherProgramsLock) {
  TempDir dir;
  const fs::path file = dir / "ai_config.json";
  auto store = SettingsStore::open(file);
  ASSERT_TRUE(store.ok());
  // Held in an optional so that the lock can be let go in the middle of the test.
  auto host_lock = std::make_optional(FileLock::acquire(file).value());
  EXPECT_EQ(mode_of(dir / "ai_config.json.lock"), 0600u);
  (*store)->set("ai_config", json{{"apiUrl", "u"}});
  // `async` is needed for a thread of its own: a deferred call would not start, and the wait below
  // would not report a timeout.
  auto saving = std::async(std::launch::async, [&] { return (*store)->save(); });
  EXPECT_EQ(saving.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  write_file(file, R"({"ai_tags_config":{"enabled":true}})");  // the host's write under its lock
  host_lock.reset();
  ASSERT_TRUE(saving.get().ok());
  EXPECT_EQ(json::parse(read_file(file)),
            (json{{"ai_config", {{"apiUrl", "u"}}}, {"ai_tags_config", {{"enabled", true}}}}));
}

}  // namespace
}  // namespace tessaravine::app

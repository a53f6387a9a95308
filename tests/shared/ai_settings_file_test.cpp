#include "shared/config/ai_settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"

namespace tessaravine {
namespace {

using testing::mode_of;
using testing::read_file;
using testing::TempDir;

// The host writes the sections in its record order, each record in its
// field order; the desktop writes the file's object with its keys sorted.
// Both texts are what the programs have always written.
TEST(AiSettingsFile, BothTextFormsKeepTheirBytes) {
  AiSettingsFile file;
  file.ai_tags_config = AiTagsConfig{true, 5, false, "zh"};
  file.ai_config = AiConfig{"https://x/v1", "sk-\"1\"", "m"};
  EXPECT_EQ(ai_settings_text(file),
            "{\n  \"ai_config\": {\n    \"apiUrl\": \"https://x/v1\",\n    \"apiKey\": \"sk-\\\"1\\\"\",\n"
            "    \"modelName\": \"m\"\n  },\n  \"ai_tags_config\": {\n    \"enabled\": true,\n    \"maxTags\": 5,\n"
            "    \"onlyExistingTags\": false,\n    \"language\": \"zh\"\n  }\n}");
  EXPECT_EQ(ai_settings_text(AiSettingsFile{}), "{}");

  // The desktop's text used to be the value tree's own two-space dump.
  const auto tree = nlohmann::json::parse(
      R"({"ai_config":{"modelName":"模型","apiUrl":"u\u0001\t/","apiKey":""},"other":[1,-2,0.5,3.0,null,[],{}],)"
      R"("ai_tags_config":{"maxTags":3,"enabled":false},"e":{}})");
  EXPECT_EQ(ai_settings_text(tree).value(), tree.dump(2));
  auto not_utf8 = ai_settings_text(nlohmann::json{{"a", {{"b", nlohmann::json::array({"ok", "\xff"})}}}});
  ASSERT_FALSE(not_utf8.ok());
  EXPECT_EQ(not_utf8.error().reason, "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xFF");
}

TEST(AiSettingsFile, StrictReadNamesThePlace) {
  auto read = parse_ai_settings(R"({"ai_folder_config":{"enabled":true,"language":"en"},"later":1})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->ai_folder_config, (AiFolderConfig{true, "en"}));
  EXPECT_FALSE(read->ai_config);
  auto bad = parse_ai_settings(R"({"ai_config":{"apiUrl":1}})");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid type: integer `1`, expected a string at line 1 column 24");
}

TEST(AiSettingsFile, RewriteHoldsTheLockAndReportsEachStep) {
  TempDir dir;
  const auto file = dir / "data" / kAiSettingsFileName;
  using Step = AiSettingsWriteError::Step;

  // Without the folder: the desktop has nothing to lock; the host makes it.
  auto no_folder =
      rewrite_ai_settings(file, false, [](auto&) -> Result<std::string, AiSettingsRefusal> { return "{}"; });
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error().step, Step::lock);
  std::optional<std::string> seen = "unset";
  ASSERT_TRUE(rewrite_ai_settings(file, true, [&](const auto& bytes) -> Result<std::string, AiSettingsRefusal> {
                seen = bytes;
                return "{\"a\":1}";
              }).ok());
  EXPECT_EQ(seen, std::nullopt);
  EXPECT_EQ(read_file(file), "{\"a\":1}");
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);

  // The edit sees the bytes on disk while the lock is held: another holder
  // of "<file>.lock" can't take it.
  auto edited = rewrite_ai_settings(file, false, [&](const auto& bytes) -> Result<std::string, AiSettingsRefusal> {
    seen = bytes;
    auto lock_file = file;
    lock_file += ".lock";
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    if (free) return AiSettingsRefusal{"lock not held"};
    return std::string("{}");
  });
  ASSERT_TRUE(edited.ok()) << edited.error().reason;
  EXPECT_EQ(seen, "{\"a\":1}");
  EXPECT_EQ(read_file(file), "{}");

  // A failed edit writes nothing.
  auto refused = rewrite_ai_settings(
      file, true, [](auto&) -> Result<std::string, AiSettingsRefusal> { return AiSettingsRefusal{"no"}; });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().step, Step::edit);
  EXPECT_EQ(refused.error().reason, "no");
  EXPECT_EQ(read_file(file), "{}");

  // A folder where the file should be can't be read.
  const auto folder_file = dir / "folder.json";
  std::filesystem::create_directory(folder_file);
  auto unreadable =
      rewrite_ai_settings(folder_file, true, [](auto&) -> Result<std::string, AiSettingsRefusal> { return "{}"; });
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().step, Step::read);
  EXPECT_EQ(unreadable.error().reason, "Is a directory");
}

}  // namespace
}  // namespace tessaravine

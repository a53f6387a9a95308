// Reading a bookmark file for an import and writing an export, below the
// commands: what the file system can do to them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/commands/import_export_commands.h"
#include "tests/support/sandbox.h"

namespace tessaravine::app::commands {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string read_error(const std::string& path, const std::function<void()>& after_block = {}) {
  auto read = read_import_file(path, after_block);
  return read.ok() ? "read " + std::to_string(read->size()) + " bytes" : read.error().reason;
}

TEST(ImportFile, TakesOnlyRegularFilesUpTo512MiB) {
  TempDir dir;
  const fs::path fifo = dir.path() / "fifo.html";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path large = dir.path() / "large.html";
  std::ofstream(large).close();
  fs::resize_file(large, (std::uintmax_t{512} << 20) + 1);  // sparse: nothing is written
  const std::pair<std::string, std::string> cases[] = {
      // A FIFO with no writer would block the read for ever.
      {fifo.string(), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"/dev/urandom", "not a regular file"},
      {dir.path().string(), "Is a directory (os error 21)"},
      {large.string(), "the file is larger than 512 MiB"},
      // Its size says 0, yet it reads more.
      {"/proc/self/status", "the file changed while it was read"},
  };
  for (const auto& [path, error] : cases) EXPECT_EQ(read_error(path), error) << path;
}

TEST(ImportFile, FailsWhenTheFileChangesWhileRead) {
  TempDir dir;
  const fs::path path = dir.path() / "changing.html";
  const std::string text = "<DL><DT><A HREF=\"https://a.example/\">a</A></DL>";
  std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(read_error(path.string()), "read " + std::to_string(text.size()) + " bytes");
  const std::pair<std::string, std::function<void()>> cases[] = {
      {"truncated", [&] { fs::resize_file(path, 10); }},
      {"grown", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "<DT>more"; }},
  };
  // (Not a structured binding: clang 14 cannot capture one in a lambda.)
  for (const auto& the_case : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    bool changed = false;
    EXPECT_EQ(read_error(path.string(),
                         [&] {
                           if (!std::exchange(changed, true)) the_case.second();
                         }),
              "the file changed while it was read")
        << the_case.first;
  }
}

TEST(ExportFile, CreatesWithTheUmaskAndNeverReplacesAReadOnlyFile) {
  TempDir dir;
  auto mode_of = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  };
  const mode_t saved = ::umask(027);
  const fs::path fresh = dir.path() / "fresh.html";
  auto written = write_export_file(fresh.string(), "new");
  ::umask(saved);
  ASSERT_TRUE(written.ok()) << written.error().reason;
  EXPECT_EQ(mode_of(fresh), 0640u);

  // A file replaced keeps its permissions.
  const fs::path kept = dir.path() / "kept.html";
  std::ofstream(kept) << "old";
  ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
  ASSERT_TRUE(write_export_file(kept.string(), "new").ok());
  EXPECT_EQ(mode_of(kept), 0600u);
  EXPECT_EQ(testing::read_file(kept), "new");

  // Read-only: refused, whoever runs it, and left as it was.
  const fs::path read_only = dir.path() / "read_only.html";
  std::ofstream(read_only) << "old";
  ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
  auto refused = write_export_file(read_only.string(), "new");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().reason, "Permission denied (os error 13)");
  EXPECT_EQ(testing::read_file(read_only), "old");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3u);
}

}  // namespace
}  // namespace tessaravine::app::commands

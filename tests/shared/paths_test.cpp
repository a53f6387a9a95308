/*
 * Checks how the data folder is worked out from environment variables and how debug_log writes its
 * file below it. The log tests point XDG_DATA_HOME at a temporary folder, and the application
 * folder must exist there before a line is written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "shared/config/data_dir.h"
#include "shared/util/debug_log.h"
#include "tests/support/env_guard.h"
#include "tests/support/sandbox.h"

using namespace tessaravine;
namespace fs = std::filesystem;
namespace sandbox = tessaravine::testing;

TEST(DataDir, FollowsTheUserFolders) {
  EnvGuard guard({"XDG_DATA_HOME", "HOME"});
  // A relative or empty XDG_DATA_HOME counts as unset and HOME is used instead; a HOME that is
  // relative or missing gives no folder at all. A null pointer here means that the variable is
  // unset.
  struct Case {
    const char* xdg_data_home;
    const char* home;
    std::optional<fs::path> roaming;
  } cases[] = {
      {"/data/home", "/home/u", fs::path("/data/home")},
      {"relative/data", "/home/u", fs::path("/home/u/.local/share")},
      {"", "/home/u", fs::path("/home/u/.local/share")},
      {nullptr, "/home/u", fs::path("/home/u/.local/share")},
      {nullptr, "relative", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EnvGuard::set("XDG_DATA_HOME", c.xdg_data_home);
    EnvGuard::set("HOME", c.home);
    EXPECT_EQ(roaming_data_folder(), c.roaming) << (c.xdg_data_home ? c.xdg_data_home : "(unset)");
  }

  EnvGuard::set("XDG_DATA_HOME", "/data/home");
  EXPECT_EQ(data_dir(false), fs::path("/data/home/com.tessaravine.app"));
  EXPECT_EQ(data_dir(true), fs::path("/data/home/com.tessaravine.app.dev"));
  EXPECT_FALSE(fs::exists("/data/home"));  // never created here
}

TEST(DataDir, NoUserFolderIsFatal) {
  // The statement runs in a child process, so the variables removed there stay set in this one.
  // The text must appear in the child's stderr.
  EXPECT_EXIT(
      {
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
        data_dir(false);
      },
      ::testing::ExitedWithCode(101), "data folder");
}

class DebugLog : public ::testing::Test {
 protected:
  // This runs after the members are built, so the guard already exists when the variable changes.
  void SetUp() override { setenv("XDG_DATA_HOME", root.path().c_str(), 1); }

  EnvGuard guard{{"XDG_DATA_HOME"}};
  sandbox::TempDir root;
};

TEST_F(DebugLog, MissingFolderWritesAndCreatesNothing) {
  debug_log("[test] dropped");
  EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST_F(DebugLog, AppendsTimedLinesInCallOrder) {
  // Both folders exist, so the empty .dev folder checked below shows a choice and not a missing
  // target.
  fs::create_directory(root / "com.tessaravine.app");
  fs::create_directory(root / "com.tessaravine.app.dev");
  debug_log("[test] one");
  debug_log("[test] two");

  const fs::path file = root / "com.tessaravine.app" / "debug.log";
  std::string content = sandbox::read_file(file);
  // The whole content must match, so an extra line or a wrong order fails as well.
  EXPECT_TRUE(std::regex_match(content, std::regex(R"(\[\d\d:\d\d:\d\d\.\d{3}\] \[test\] one\n)"
                                                   R"(\[\d\d:\d\d:\d\d\.\d{3}\] \[test\] two\n)")))
      << content;
  EXPECT_TRUE(fs::is_empty(root / "com.tessaravine.app.dev"));
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DebugLog, ConcurrentLinesStayWhole) {
  fs::create_directory(root / "com.tessaravine.app");
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) debug_log("[test] thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  // All threads must have finished before the file is read, or lines could be missing from the
  // count.
  for (auto& thread : threads) thread.join();

  std::istringstream lines(sandbox::read_file(root / "com.tessaravine.app" / "debug.log"));
  // A single digit is enough for the threads, which are numbered 0 to 3.
  const std::regex layout(R"(\[\d\d:\d\d:\d\d\.\d{3}\] \[test\] thread \d line \d+)");
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) ASSERT_TRUE(std::regex_match(line, layout)) << line;
  // A torn or mixed line fails the pattern above, and a lost one fails here: 4 threads with 200
  // lines each make 800. The order between threads is left open.
  EXPECT_EQ(count, 800);
}

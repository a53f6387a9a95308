/*
 * Checks how a filter text turns into a level for each target, how the environment sets levels and
 * colour when logging is initialised, and how a trace file is replaced when it reaches its size
 * cap. The logging test captures the process's stderr, so it sees what the named loggers and
 * spdlog's default logger really write.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "shared/util/debug_log.h"
#include "shared/util/logging.h"
#include "tests/support/sandbox.h"
#include "tests/support/env_guard.h"

using namespace tessaravine;
using spdlog::level::level_enum;
namespace level = spdlog::level;

TEST(LogFilter, LevelsPerTarget) {
  // The more specific target wins, and a target covers its children only at a "::" boundary:
  // api=debug reaches api::routes but not apis. When a target is given twice, the last entry
  // counts.
  struct Case {
    const char* filter;
    const char* target;
    level_enum expected;
  } cases[] = {
      {"", "api", level::info},
      {"warn", "api", level::warn},
      {"WARNING", "api", level::warn},
      {"error,api=debug", "api", level::debug},
      {"error,api=debug", "api::routes", level::debug},
      {"error,api=debug", "apis", level::err},
      {"error,api=debug", "store", level::err},
      {"api=trace, api::routes=off", "api::routes::x", level::off},
      {"api=trace, api::routes=off", "api::other", level::trace},
      {"api=debug,api=error", "api", level::err},
      {"store=debug", "api", level::info},               // no bare level: the base default stays
      {"loud,api=loud,=debug,api", "api", level::info},  // unknown entries are ignored
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_log_filter(c.filter).level_for(c.target), c.expected) << c.filter << " / " << c.target;

  // The environment's filter is read on top of the program's default.
  LogFilter host_default = parse_log_filter("error");
  // The text has no bare level, so store falls back to the error level of the base filter.
  EXPECT_EQ(parse_log_filter("http=debug", host_default).level_for("store"), level::err);
  EXPECT_EQ(parse_log_filter("http=debug", host_default).level_for("http"), level::debug);
}

TEST(Logging, EnvironmentChoosesLevelsAndStyle) {
  EnvGuard guard({"TESSARAVINE_LOG", "TESSARAVINE_LOG_STYLE"});
  setenv("TESSARAVINE_LOG", "warn,test::loud=debug", 1);
  struct Case {
    const char* style;
    bool colour;
  } cases[] = {{"never", false}, {"always", true}};
  for (const auto& c : cases) {
    setenv("TESSARAVINE_LOG_STYLE", c.style, 1);
    // Initialising again in each round is what picks up the style just set. The "info" default
    // gives way to the bare warn in the environment, which hides the first message below.
    init_logging("info");
    ::testing::internal::CaptureStderr();
    logger("test::quiet")->info("hidden");
    logger("test::quiet")->warn("shown");
    logger("test::loud")->debug("detail {}", 42);
    spdlog::warn("direct");  // spdlog's default logger writes to stderr as well
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("hidden"), std::string::npos) << out;
    // Target, colon and message must stand together in both styles, so a colour code between them
    // would fail this.
    EXPECT_NE(out.find("test::quiet: shown\n"), std::string::npos) << out;
    EXPECT_NE(out.find("test::loud: detail 42\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tessaravine: direct\n"), std::string::npos) << out;
    // Captured stderr is not a terminal, so "always" has to force the colour codes.
    EXPECT_EQ(out.find("\x1b[") != std::string::npos, c.colour) << c.style;
  }
}

// The trace files never grow without bound: past the cap the file becomes
// "<name>.1" (replacing the older one) and a new one starts.
TEST(LogFile, ATraceFileAtTheCapIsRenamedAndStartedAgain) {
  tessaravine::testing::TempDir dir;
  const auto log = dir / "debug.log";
  const auto older = dir / "debug.log.1";
  tessaravine::testing::write_file(older, "oldest");
  tessaravine::testing::write_file(log, "first\n");
  ASSERT_TRUE(append_to_log_file(log, "second\n"));
  EXPECT_EQ(tessaravine::testing::read_file(log), "first\nsecond\n");

  // Growing the file to three bytes below the cap lets "ab\n" fill it exactly.
  std::filesystem::resize_file(log, kLogFileCap - 3);
  ASSERT_TRUE(append_to_log_file(log, "ab\n"));  // exactly at the cap: still fits
  EXPECT_EQ(std::filesystem::file_size(log), kLogFileCap);
  // Five more bytes would pass the cap, so the full file is renamed before this line is written,
  // and the new file holds this line alone.
  ASSERT_TRUE(append_to_log_file(log, "next\n"));
  EXPECT_EQ(tessaravine::testing::read_file(log), "next\n");
  // The size shows that the renamed file took the place of the one holding "oldest".
  EXPECT_EQ(std::filesystem::file_size(older), kLogFileCap);
  // This file was created by the append itself, so its mode of 0600 comes from there.
  EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

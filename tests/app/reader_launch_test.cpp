// Starting a program as the bookmark file reader and learning how it ended:
// small scripts stand in for the reader, one for each way it can end.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

#include "app/bookmark_html/reader_process.h"
#include "app/platform/reader_launch.h"
#include "tests/support/folders.h"

namespace tessaravine::app::platform {
namespace {

using namespace std::chrono_literals;

// The temporary stream closes at the end of its statement, before the mode is set and the script
// is started. Starting a file still open for writing would fail as busy.
std::filesystem::path script(const testing::TempDir& dir, const std::string& name, const std::string& body) {
  auto path = dir / name;
  // No core files from the ones that crash.
  std::ofstream(path) << "#!/bin/sh\nulimit -c 0\n" << body << "\n";
  ::chmod(path.c_str(), 0700);
  return path;
}

TEST(ReaderLaunch, EachWayTheReaderEndsIsTold) {
  struct Case {
    const char* name;
    const char* body;
    bool take_all;
    ReaderClock::duration deadline;
    // What the exchange returns and how the process ended are judged apart: a script that kills
    // itself with SEGV still gives `ended` here, and only `how` tells it from a clean end.
    ReaderExchange exchanged;
    ReaderEnd::How how;
    std::string received;
  };
  // `exec` puts `cat` or `sleep` in the shell's own process, so a kill reaches the program that is
  // running and leaves no sleeping child behind.
  const Case cases[] = {
      {"echoes", "exec cat", true, 60s, ReaderExchange::ended, ReaderEnd::How::clean, "head:body"},
      {"sends what breaks the rules", "printf x; exec sleep 60", false, 60s, ReaderExchange::broken,
       ReaderEnd::How::limit, "x"},
      {"fails", "printf partial; exit 2", true, 60s, ReaderExchange::ended, ReaderEnd::How::failed, "partial"},
      {"crashes", "kill -SEGV $$", true, 60s, ReaderExchange::ended, ReaderEnd::How::failed, ""},
      {"runs out of processor time", "kill -XCPU $$", true, 60s, ReaderExchange::ended, ReaderEnd::How::limit, ""},
      {"hangs", "exec sleep 60", true, 200ms, ReaderExchange::timed_out, ReaderEnd::How::limit, ""},
  };
  const testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = LaunchedReader::start(script(dir, "reader", c.body), ReaderLimits{10, 1 << 30, c.deadline});
    ASSERT_TRUE(reader) << reader.error();
    std::string received;
    // The bytes are kept before the answer is given, so the case that refuses them still receives
    // "x". Its false answer makes the exchange `broken`, well before the 60 s deadline.
    const auto exchanged = (*reader)->exchange(
        "head:", "body",
        [&](std::string_view bytes) {
          received += bytes;
          return c.take_all;
        },
        ReaderClock::now() + c.deadline);
    EXPECT_EQ(exchanged, c.exchanged);
    // A reader that is done ends by itself; any other is killed.
    const ReaderEnd ended = (*reader)->end(exchanged != ReaderExchange::ended);
    EXPECT_EQ(ended.how, c.how) << "status " << ended.status;
    EXPECT_EQ(received, c.received);
  }
}

TEST(ReaderLaunch, TheReaderIsFoundBesideThisProgramOnly) {
  const auto reader = program_beside_this_one(html::kReaderProgram);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->filename(), html::kReaderProgram);
  EXPECT_FALSE(program_beside_this_one("tessaravine_no_such_program"));

  // A program that can't be started is an error of `start` itself, so there is no reader to
  // exchange with or to end.
  auto missing = LaunchedReader::start(reader->parent_path() / "tessaravine_no_such_program", {10, 1 << 30, 1s});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("Cannot start the bookmark file reader"), std::string::npos);
}

}  // namespace
}  // namespace tessaravine::app::platform

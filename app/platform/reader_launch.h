#pragma once

// Starting the bookmark file reader program and holding it to its limits:
// the part of the reader's process (app/bookmark_html/reader_process.h)
// that differs from one system to the next. POSIX spawns it on a socket
// pair and the reader limits itself with setrlimit
// (reader_launch_posix.cpp); Windows starts it suspended in a job object
// that holds the limits (windows/reader_launch.cpp). What is exchanged and
// what it means stays with the caller.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared/util/result.h"

namespace tessaravine::app::platform {

using ReaderClock = std::chrono::steady_clock;

// What the system holds the reader to while it reads one file.
struct ReaderLimits {
  std::uint64_t cpu_seconds;
  std::uint64_t address_space;
  // Kept by the app, on the clock.
  ReaderClock::duration deadline;
};

// How the exchange with the reader went.
enum class ReaderExchange { ended, timed_out, broken };

// How the reader's process ended: `limit` when a system limit (or the app,
// ending a reader that went on) stopped it, `failed` for anything but a
// clean exit. `status` is what the system reported, for the log.
struct ReaderEnd {
  enum class How { clean, limit, failed } how;
  long long status;
};

// The program `name` in the folder of the running program; none when it is
// not there or cannot be run.
std::optional<std::filesystem::path> program_beside_this_one(std::string_view name);

// The reader's process as the app sees it, from its start to how it ended.
// Dropped before end(), it kills the reader and waits for it.
class LaunchedReader {
 public:
  // Starts `program` with its standard input and output connected to this
  // process, under `limits` where the system lets the app set them. Fails
  // with the text for the log when it could not start.
  static Result<std::unique_ptr<LaunchedReader>, std::string> start(const std::filesystem::path& program,
                                                                    const ReaderLimits& limits);

  virtual ~LaunchedReader() = default;

  // Sends `header` and then `body`, and hands what the reader writes to
  // `take` as it arrives, until the reader closes its output (ended), the
  // deadline passes or `take` returns false (broken). A reader that stops
  // reading the request is not an error: what it sent says why.
  virtual ReaderExchange exchange(std::string_view header, std::string_view body,
                                  const std::function<bool(std::string_view)>& take,
                                  ReaderClock::time_point deadline) = 0;

  // Closes the connection and waits for the reader to end, killing it first
  // when `kill` is set.
  virtual ReaderEnd end(bool kill) = 0;

 protected:
  LaunchedReader() = default;
  LaunchedReader(const LaunchedReader&) = delete;
  LaunchedReader& operator=(const LaunchedReader&) = delete;
};

// ---- In the reader program: its side of the connection is its standard
// input and output ----

// Readies the reader's own process before it reads: nothing the app had open
// is its business, and an app that went away is an error to report, not a
// signal to die of.
void ready_reader_process();

// Limits the reader's own process for the file it was sent where the app
// could not do so when it started it; elsewhere this does nothing.
void limit_reader_process(const ReaderLimits& limits);

// Reads exactly `size` bytes of the request; false when it ended before.
bool read_request(char* data, std::size_t size);

// Writes all of `bytes` to the app; false when the connection broke.
bool write_reply(std::string_view bytes);

}  // namespace tessaravine::app::platform

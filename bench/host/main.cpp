// Host benchmark: one cold start of the host plus one saveBookmark round trip,
// against a bare keyed open (and first read) of the same database file in the
// same run; then the rate of saveBookmark requests on one long-lived host.
//
// Usage: bench_host [path-to-tessaravine_native_host] [requests]
// (default: the host beside this benchmark's build folder, 2000 requests).
// Runs in a temporary HOME/XDG_DATA_HOME of its own.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/host_process.h"
#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "tests/support/folders.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using namespace tessaravine::bench;

std::string numbered_save(int i) { return save_request("https://bench.example/" + std::to_string(i)); }

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const fs::path program = host_binary(argc > 1 ? argv[1] : nullptr);
  const int requests = argc > 2 ? std::atoi(argv[2]) : 2000;
  if (!fs::exists(program)) {
    std::fprintf(stderr, "host program not found: %s\n", program.c_str());
    return 2;
  }

  tessaravine::testing::isolate_user_folders();
  unsetenv("TESSARAVINE_LOG");
  const fs::path db_path = tessaravine::testing::make_data_folder() / "tessaravine.db";

  // Make the database once so both measurements open an existing file.
  {
    auto conn = tessaravine::open_encrypted_db(db_path);
    if (!conn.ok() || !tessaravine::init_schema(*conn).ok()) {
      std::fprintf(stderr, "can't prepare the database\n");
      return 1;
    }
  }

  constexpr int kRounds = 7;
  std::vector<double> bare, cold;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    {
      auto conn = tessaravine::open_encrypted_db(db_path);
      // The key is derived on the first read.
      if (!conn.ok() || conn->query_scalar<int>("SELECT COUNT(*) FROM sqlite_master") <= 0) return 1;
    }
    bare.push_back(ms_since(start));

    start = Clock::now();
    Host host = spawn_host(program);
    write_all(host.in, numbered_save(-round - 1));
    const std::string reply = read_reply(host.out);
    cold.push_back(ms_since(start));
    finish(host);
    if (!saved(reply)) {
      std::fprintf(stderr, "saveBookmark failed: %s\n", reply.c_str());
      return 1;
    }
  }
  std::sort(bare.begin(), bare.end());
  std::sort(cold.begin(), cold.end());
  const double bare_ms = bare[kRounds / 2];
  const double cold_ms = cold[kRounds / 2];
  std::printf("bare keyed open + first read:        %8.2f ms (median of %d)\n", bare_ms, kRounds);
  std::printf("host cold start + saveBookmark:      %8.2f ms (median of %d)\n", cold_ms, kRounds);
  std::printf("ratio (target <= 1.3):               %8.2f\n", cold_ms / bare_ms);

  Host host = spawn_host(program);
  write_all(host.in, frame(R"({"action":"ping"})"));
  read_reply(host.out);
  const auto start = Clock::now();
  for (int i = 0; i < requests; ++i) {
    write_all(host.in, numbered_save(i));
    const std::string reply = read_reply(host.out);
    if (!saved(reply)) {
      std::fprintf(stderr, "saveBookmark failed: %s\n", reply.c_str());
      return 1;
    }
  }
  const double total_ms = ms_since(start);
  finish(host);
  std::printf("saveBookmark on one connection:      %8.0f requests/s (%d requests, %.3f ms each)\n",
              requests / (total_ms / 1000.0), requests, total_ms / requests);

  return 0;
}

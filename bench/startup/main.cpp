// Start-up of the headless desktop app against a bare keyed database open.
//
// For each run: the app started with no display on an existing home folder,
// and the time until its HTTP port answers (or, in a build without the HTTP
// server, until the notice port accepts); then its resident memory. The
// baseline is opening and keying an existing database file and reading from
// it, measured in the same run. Targets: start-up at most 1.5x the keyed open
// plus 100 ms; resident memory under 60 MB.
//
// usage: bench_startup [APP_BINARY] (default: $TV_APP_BIN, else ../app/tessaravine_app)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/app_process.h"
#include "shared/db/open.h"
#include "tests/support/folders.h"
#include "tests/support/ports.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tessaravine::testing::port_accepts;

namespace {

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A keyed database with some content, made once.
void make_baseline_db(const fs::path& file) {
  auto connection = tessaravine::open_encrypted_db(file);
  if (!connection.ok()) {
    std::fprintf(stderr, "keyed open failed: %s\n", connection.error().what());
    std::exit(1);
  }
  connection->execute_batch("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t(v) VALUES ('x');");
}

// Opening and keying that file and reading its first page (which is when the
// key is derived and checked).
double keyed_open_ms(const fs::path& folder) {
  const fs::path file = folder / "baseline.db";
  auto start = Clock::now();
  auto connection = tessaravine::open_encrypted_db(file);
  if (!connection.ok()) {
    std::fprintf(stderr, "keyed open failed: %s\n", connection.error().what());
    std::exit(1);
  }
  connection->query_scalar<int>("SELECT count(*) FROM sqlite_master");
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct StartRun {
  double ms;
  long rss_kib;
  bool http;
};

StartRun start_app(const fs::path& app, const fs::path& folder) {
  auto start = Clock::now();
  const pid_t pid = tessaravine::bench::spawn_headless_app(app, folder);
  if (pid < 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }

  StartRun run{-1, -1, false};
  const auto deadline = start + std::chrono::seconds(10);
  bool socket_up = false;
  double socket_ms = -1;
  while (Clock::now() < deadline) {
    if (port_accepts(19528)) {
      run = {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), -1, true};
      break;
    }
    if (!socket_up && port_accepts(19527)) {
      socket_up = true;
      socket_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // Without an HTTP server the notice port is the mark; give the HTTP
    // port a moment after it before settling for it.
    if (socket_up && Clock::now() - start >
                         std::chrono::milliseconds(static_cast<long>(socket_ms)) + std::chrono::milliseconds(1500)) {
      run = {socket_ms, -1, false};
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A program that took a port after the check at the start answers in
  // place of this run's app: its figures would not be the app's.
  if (run.ms >= 0 && !tessaravine::testing::listens_on(pid, run.http ? 19528 : 19527)) {
    std::fprintf(stderr, "%s\n", tessaravine::testing::port_taken_message(run.http ? 19528 : 19527).c_str());
    kill(pid, SIGKILL);
    std::exit(1);
  }
  run.rss_kib = resident_kib(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path app = tessaravine::bench::app_binary(argc, argv);
  if (!fs::exists(app)) {
    std::fprintf(stderr, "no app binary at %s\n", app.c_str());
    return 1;
  }
  if (!tessaravine::bench::fixed_ports_free()) return 1;
  const fs::path folder = fs::temp_directory_path() / ("bench-startup-" + std::to_string(getpid()));
  fs::create_directories(folder);

  make_baseline_db(folder / "baseline.db");
  // The first start makes the data folder and the database; the measured
  // ones open them, as every later start of the app does.
  if (start_app(app, folder).ms < 0) {
    std::fprintf(stderr, "the app did not open its ports within 10 s\n");
    fs::remove_all(folder);
    return 1;
  }
  constexpr int kRuns = 7;
  std::vector<double> opens, starts, rss;
  bool http = true;
  for (int i = 0; i < kRuns; ++i) {
    opens.push_back(keyed_open_ms(folder));
    auto run = start_app(app, folder);
    if (run.ms < 0) {
      std::fprintf(stderr, "the app did not open its ports within 10 s\n");
      fs::remove_all(folder);
      return 1;
    }
    starts.push_back(run.ms);
    rss.push_back(static_cast<double>(run.rss_kib) / 1024.0);
    http = http && run.http;
  }
  fs::remove_all(folder);

  const double open_ms = median(opens);
  const double start_ms = median(starts);
  const double rss_mb = median(rss);
  const double budget = 1.5 * open_ms + 100.0;
  std::printf("keyed database open (baseline): %8.2f ms (median of %d)\n", open_ms, kRuns);
  std::printf("headless start to %s port:      %8.2f ms (median of %d)\n", http ? "HTTP  " : "notice", start_ms, kRuns);
  std::printf("start-up / keyed open:           %8.2fx\n", start_ms / open_ms);
  std::printf("start-up budget (1.5x open + 100 ms): %.2f ms -> %s\n", budget, start_ms <= budget ? "within" : "OVER");
  std::printf("resident memory after start:     %8.1f MB (target < 60 MB) -> %s\n", rss_mb,
              rss_mb < 60.0 ? "within" : "OVER");
  return 0;
}

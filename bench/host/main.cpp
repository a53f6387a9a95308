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

#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "tests/support/folders.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Host {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
};

Host spawn(const fs::path& program) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe");
  Host host;
  host.pid = fork();
  if (host.pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(to_child[1]);
    close(from_child[0]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  host.in = to_child[1];
  host.out = from_child[0];
  return host;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write to host failed");
    done += static_cast<std::size_t>(n);
  }
}

void read_exact(int fd, char* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = read(fd, buf + done, n - done);
    if (got <= 0) throw std::runtime_error("host ended early");
    done += static_cast<std::size_t>(got);
  }
}

std::string frame(const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                  static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
  return out + body;
}

std::string read_reply(int fd) {
  unsigned char prefix[4];
  read_exact(fd, reinterpret_cast<char*>(prefix), 4);
  std::size_t n = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (static_cast<std::size_t>(prefix[3]) << 24);
  std::string body(n, '\0');
  read_exact(fd, body.data(), n);
  return body;
}

std::string save_request(int i) {
  return frame(R"({"action":"saveBookmark","url":"https://bench.example/)" + std::to_string(i) +
               R"(","title":"Bench page","tags":["bench"]})");
}

void finish(Host& host) {
  close(host.in);
  int status = 0;
  waitpid(host.pid, &status, 0);
  close(host.out);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  fs::path program = argc > 1 ? fs::path(argv[1]) : fs::canonical("/proc/self/exe").parent_path().parent_path() /
                                                         "native-host" / "tessaravine_native_host";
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
    Host host = spawn(program);
    write_all(host.in, save_request(-round - 1));
    const std::string reply = read_reply(host.out);
    cold.push_back(ms_since(start));
    finish(host);
    if (reply.find("\"success\":true") == std::string::npos) {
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

  Host host = spawn(program);
  write_all(host.in, frame(R"({"action":"ping"})"));
  read_reply(host.out);
  const auto start = Clock::now();
  for (int i = 0; i < requests; ++i) {
    write_all(host.in, save_request(i));
    const std::string reply = read_reply(host.out);
    if (reply.size() < 20 || reply.compare(0, 15, "{\"success\":true") != 0) {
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

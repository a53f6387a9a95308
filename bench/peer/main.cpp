// The owner's request time while another OS account holds loopback
// connections open. The HTTP server serves only the user it runs as, so it
// looks up who owns every connection it accepts; that look-up must not get
// slower as other connections pile up, or another account can stall the API.
//
// For each scenario a child process running as another user (nobody) opens
// its connections and holds them; then the owner (this process) times
// GET /api/spaces over fresh connections: the first one, which waits behind
// whatever the server still has to accept of the burst, and the median and
// worst of the next ones, with the connections held. Scenarios: none held
// (the baseline), N half-sent requests held on the server, and N connection
// pairs of the other user among themselves. Target: every owner request
// within 50 ms while 8,000 connections are held.
//
// Run as root (to switch to the other user), inside a private network
// namespace: unshare -n -- sh -c 'ip link set lo up && ./bench_peer'
// Usage: bench_peer [largest count, default 8000]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/http_get.h"
#include "bench/served_api.h"
#include "bench/timing.h"
#include "tests/support/ports.h"

using namespace tessaravine;

namespace {

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr int kTimedRequests = 20;

enum class Kind { HeldOnServer, AmongThemselves };

// A child running as the other user that holds `count` connections until
// the parent closes `release`.
struct Holder {
  pid_t pid = -1;
  int release = -1;
};

// Only system calls in the child: the parent runs the server's threads.
[[noreturn]] void hold_connections(Kind kind, int count, int port, const std::string& partial, int ready, int release) {
  if (::syscall(SYS_setresgid, kOtherUser, kOtherUser, kOtherUser) != 0 ||
      ::syscall(SYS_setresuid, kOtherUser, kOtherUser, kOtherUser) != 0)
    ::_exit(2);
  int own_listener = -1;
  if (kind == Kind::AmongThemselves) {
    own_listener = testing::listen_loopback(0);
    if (own_listener < 0 || ::listen(own_listener, 8192) != 0) ::_exit(3);
    port = testing::bound_port(own_listener);
  }
  for (int i = 0; i < count; ++i) {
    int fd = testing::connect_loopback(port);
    if (fd < 0) ::_exit(4);
    if (kind == Kind::HeldOnServer) {
      (void)::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
    } else if (::accept4(own_listener, nullptr, nullptr, SOCK_CLOEXEC) < 0) {
      ::_exit(5);
    }
  }
  char byte = 1;
  (void)::write(ready, &byte, 1);
  (void)::read(release, &byte, 1);  // returns when the parent closes its end
  ::_exit(0);
}

Holder start_holder(Kind kind, int count, int port) {
  const std::string partial = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  int ready[2], release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) std::exit(1);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    hold_connections(kind, count, port, partial, ready[1], release[0]);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  if (pid < 0 || ::read(ready[0], &byte, 1) != 1) {
    std::fprintf(stderr, "the other user's connections could not be opened\n");
    std::exit(1);
  }
  ::close(ready[0]);
  return Holder{pid, release[1]};
}

void stop_holder(const Holder& holder) {
  ::close(holder.release);
  int status = 0;
  ::waitpid(holder.pid, &status, 0);
}

struct Figures {
  double first_ms;
  double median_ms;
  double worst_ms;
};

Figures time_owner_requests(std::uint16_t port, const std::string& token) {
  std::string reply;
  auto request_ms = [&] {
    double seconds = bench::http_get(port, "/api/spaces", token, &reply);
    if (seconds < 0 || reply.rfind("HTTP/1.1 200", 0) != 0) {
      std::fprintf(stderr, "the owner's request failed: %s\n", reply.substr(0, 80).c_str());
      std::exit(1);
    }
    return seconds * 1000.0;
  };
  Figures figures{request_ms(), 0, 0};
  std::vector<double> times;
  for (int i = 0; i < kTimedRequests; ++i) times.push_back(request_ms());
  figures.median_ms = bench::median(times);
  figures.worst_ms = *std::max_element(times.begin(), times.end());
  return figures;
}

void raise_descriptor_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 8000;
  if (::geteuid() != 0) {
    std::fprintf(stderr, "run as root: the held connections belong to another user\n");
    return 1;
  }
  raise_descriptor_limit();  // both the server and the holder keep thousands of sockets

  bench::ServedApi server("peer");
  server.start();
  const std::uint16_t port = server.port();
  const std::string& token = server.token;

  struct Scenario {
    const char* name;
    Kind kind;
    int count;
  };
  const Scenario scenarios[] = {{"none held (baseline)", Kind::HeldOnServer, 0},
                                {"half-sent requests held", Kind::HeldOnServer, largest / 8},
                                {"half-sent requests held", Kind::HeldOnServer, largest},
                                {"pairs among themselves", Kind::AmongThemselves, largest}};
  std::printf("owner's GET /api/spaces while user %u holds loopback connections (ms; %d timed after the first)\n",
              kOtherUser, kTimedRequests);
  std::printf("%-26s %6s %10s %10s %10s\n", "other user's connections", "count", "first", "median", "worst");
  (void)time_owner_requests(port, token);  // warms the database and the routes
  double baseline = 0;
  bool within = true;
  for (const auto& scenario : scenarios) {
    Holder holder = start_holder(scenario.kind, scenario.count, port);
    Figures figures = time_owner_requests(port, token);
    stop_holder(holder);
    if (scenario.count == 0) baseline = figures.median_ms;
    within = within && figures.worst_ms <= 50;
    std::printf("%-26s %6d %10.2f %10.2f %10.2f  (median %.1fx baseline)\n", scenario.name, scenario.count,
                figures.first_ms, figures.median_ms, figures.worst_ms,
                baseline > 0 ? figures.median_ms / baseline : 0.0);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the server lets go of the closed connections
  }
  std::printf("every owner request within 50 ms while the connections are held: %s\n", within ? "yes" : "NO");
  return 0;
}

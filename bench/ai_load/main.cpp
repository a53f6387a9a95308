// Responsiveness of the desktop app while AI calls wait on a slow service.
//
// The real app runs headless with its command bridge on, against a loopback
// stand-in for the chat-completion service that answers each request after
// 10 s. First the idle app: `get_all_spaces` through the command bridge and
// GET /api/spaces over HTTP, each timed many times. Then 4x as many AI calls
// as the machine has cores are put in flight, half `ai_organize_phase2_batch`
// commands over the bridge and half POST /api/ai/title/generate routes, and
// once the service holds all of them the same two calls are timed again.
// Targets: under load, median at most 2x the idle median and worst at most
// 50 ms, for each of the two calls.
//
// The app binds its fixed ports: run it in a private network namespace,
//   unshare -n sh -c 'ip link set lo up && build/bench/bench_ai_load'
// usage: bench_ai_load [APP_BINARY] [samples, default 200]
//        (APP_BINARY default: $TV_APP_BIN, else ../app/tessaravine_app)

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/app_process.h"
#include "bench/http_get.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/folders.h"
#include "tests/support/ports.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace tessaravine;

namespace {

constexpr int kHttpPort = 19528;
constexpr auto kServiceDelay = std::chrono::seconds(10);

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One connection to the command bridge: one call at a time, events skipped.
class BridgeClient {
 public:
  static int open(const fs::path& path, std::chrono::seconds patience) {
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  explicit BridgeClient(int fd) : fd_(fd) {}
  ~BridgeClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }

  // The reply's {"ok", "value"}; null when the connection fails.
  json call(const std::string& cmd, const json& args) {
    const long long id = next_id_++;
    std::string line = json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
    if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return nullptr;
    for (;;) {
      std::size_t end;
      while ((end = buffer_.find('\n')) == std::string::npos) {
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return nullptr;
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
      json message = json::parse(buffer_.substr(0, end), nullptr, false);
      buffer_.erase(0, end + 1);
      if (message.is_object() && message.contains("id") && message["id"] == id) return message;
    }
  }

 private:
  int fd_;
  long long next_id_ = 1;
  std::string buffer_;
};

// One POST with a JSON body over a fresh connection; the status, 0 on failure.
int http_post(const std::string& target, const std::string& token, const std::string& body) {
  const int fd = testing::connect_loopback(kHttpPort);
  if (fd < 0) return 0;
  std::string request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kHttpPort) +
                        "\r\nX-API-Token: " + token +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body;
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char chunk[16384];
  ssize_t n;
  while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) reply.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  if (reply.size() < 12) return 0;
  return std::atoi(reply.c_str() + 9);
}

pid_t start_app(const fs::path& app, const fs::path& root, const fs::path& bridge) {
  return bench::spawn_headless_app(app, root, {"TESSARAVINE_TEST_BRIDGE=" + bridge.string()});
}

std::string api_token() {
  std::string page;
  bench::http_get(kHttpPort, "/", "", &page);
  const std::string marker = "window.__TESSARAVINE_API_TOKEN__ = \"";
  auto at = page.find(marker);
  if (at == std::string::npos) return {};
  at += marker.size();
  return page.substr(at, page.find('"', at) - at);
}

struct Figures {
  double median = 0;
  double worst = 0;
  std::size_t count = 0;
  std::size_t failed = 0;
};

Figures summarise(std::vector<double> samples, std::size_t failed) {
  Figures f;
  f.failed = failed;
  f.count = samples.size();
  if (samples.empty()) return f;
  std::sort(samples.begin(), samples.end());
  f.median = samples[samples.size() / 2];
  f.worst = samples.back();
  return f;
}

struct Pair {
  Figures bridge;
  Figures http;
};

// Times both calls alternately, `samples` each, but stops at `budget`.
Pair measure(BridgeClient& client, const std::string& token, int samples, std::chrono::milliseconds budget) {
  std::vector<double> bridge, http;
  std::size_t bridge_failed = 0, http_failed = 0;
  const auto until = Clock::now() + budget;
  std::string reply;
  for (int i = 0; i < samples && Clock::now() < until; ++i) {
    auto start = Clock::now();
    json answer = client.call("get_all_spaces", json::object());
    double took = ms_since(start);
    if (answer.is_object() && answer["ok"] == true) bridge.push_back(took);
    else ++bridge_failed;
    double seconds = bench::http_get(kHttpPort, "/api/spaces", token, &reply);
    if (seconds >= 0 && reply.rfind("HTTP/1.1 200", 0) == 0) http.push_back(seconds * 1000);
    else ++http_failed;
  }
  return {summarise(std::move(bridge), bridge_failed), summarise(std::move(http), http_failed)};
}

bool report(const char* name, const Figures& idle, const Figures& load) {
  const double ratio = idle.median > 0 ? load.median / idle.median : 0;
  const bool ok = load.failed == 0 && load.count > 0 && ratio <= 2.0 && load.worst <= 50.0;
  std::printf("  %-28s idle median %7.3f ms  worst %7.3f ms  (%zu)\n", name, idle.median, idle.worst, idle.count);
  std::printf("  %-28s load median %7.3f ms  worst %7.3f ms  (%zu, %zu failed)\n", "", load.median, load.worst,
              load.count, load.failed);
  std::printf("  %-28s median ratio %.2fx (target <= 2x), worst %.1f ms (target <= 50 ms): %s\n", "", ratio, load.worst,
              ok ? "PASS" : "FAIL");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path app = tessaravine::bench::app_binary(argc, argv);
  const int samples = argc > 2 ? std::atoi(argv[2]) : 200;
  if (!bench::fixed_ports_free()) return 1;

  testing::TempDir root;
  const fs::path bridge_path = root.path() / "bridge.sock";
  pid_t pid = start_app(app, root.path(), bridge_path);
  if (pid <= 0) {
    std::fprintf(stderr, "cannot start %s\n", app.c_str());
    return 1;
  }
  int status = 1;
  {
    BridgeClient client(BridgeClient::open(bridge_path, std::chrono::seconds(30)));
    if (!testing::wait_for_own_port(pid, kHttpPort, std::chrono::seconds(30))) {
      std::fprintf(stderr, "%s\n", testing::port_taken_message(kHttpPort).c_str());
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return 1;
    }
    const std::string token = api_token();
    if (!client.connected() || token.empty()) {
      std::fprintf(stderr, "the app did not come up\n");
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return 1;
    }

    testing::FakeChatServer service({}, std::chrono::seconds(300));
    service.serve_concurrently();
    service.set_fallback(testing::FakeChatServer::ok(R"({"assignments":[]})", kServiceDelay));
    client.call("set_ai_config",
                {{"config", {{"apiUrl", service.base_url()}, {"apiKey", "sk-bench"}, {"modelName", "m"}}}});

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned calls = 4 * cores;
    double loadavg[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(f, "%lf %lf %lf", &loadavg[0], &loadavg[1], &loadavg[2]) != 3)
        loadavg[0] = loadavg[1] = loadavg[2] = 0;
      std::fclose(f);
    }
    std::printf("bench_ai_load: %u cores, %u AI calls in flight (service answers after %lld s), load %.2f %.2f %.2f\n",
                cores, calls, static_cast<long long>(kServiceDelay.count()), loadavg[0], loadavg[1], loadavg[2]);

    measure(client, token, 20, std::chrono::seconds(5));  // warm-up
    Pair idle = measure(client, token, samples, std::chrono::seconds(20));

    // Half commands over the bridge, each on a connection of its own, and
    // half title routes over HTTP.
    const json input = {{"folders", {"A"}},
                        {"bookmarks", {{{"id", "x"}, {"title", "x"}, {"domain", "x.example"}}}},
                        {"batchIndex", 0},
                        {"totalBatches", 1}};
    std::atomic<unsigned> succeeded = 0;
    std::vector<std::jthread> in_flight;
    const auto load_start = Clock::now();
    for (unsigned i = 0; i < calls; ++i) {
      if (i % 2 == 0) {
        in_flight.emplace_back([&] {
          BridgeClient own(BridgeClient::open(bridge_path, std::chrono::seconds(5)));
          json answer = own.call("ai_organize_phase2_batch", {{"input", input}, {"locale", "en"}});
          if (answer.is_object() && answer["ok"] == true) ++succeeded;
        });
      } else {
        in_flight.emplace_back([&] {
          if (http_post("/api/ai/title/generate", token, R"({"url":"https://doc.example"})") == 200) ++succeeded;
        });
      }
    }
    const bool all_waiting = service.wait_for_requests(calls, std::chrono::seconds(8));
    const double spread_ms = ms_since(load_start);
    std::printf("  all %u calls %s the service after %.0f ms\n", calls, all_waiting ? "reached" : "did NOT all reach",
                spread_ms);
    // Measured while the service holds every call (it answers 10 s after
    // each arrived).
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(kServiceDelay) -
                        std::chrono::milliseconds(static_cast<long>(spread_ms)) - std::chrono::milliseconds(1500);
    Pair load = measure(client, token, samples, std::max(window, std::chrono::milliseconds(500)));
    const bool none_answered_yet = succeeded == 0;

    bool ok = report("get_all_spaces (bridge)", idle.bridge, load.bridge);
    ok = report("GET /api/spaces (HTTP)", idle.http, load.http) && ok;
    for (auto& t : in_flight) t.join();
    std::printf("  AI calls answered: %u of %u (%s while measuring)\n", succeeded.load(), calls,
                none_answered_yet ? "none" : "some");
    ok = ok && all_waiting && none_answered_yet && succeeded == calls;
    std::printf("bench_ai_load: %s\n", ok ? "PASS" : "FAIL");
    status = ok ? 0 : 2;
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return status;
}

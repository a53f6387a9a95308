// Every suite that starts the app on its fixed ports refuses to run while
// another program holds one of them: it fails at once saying "port taken"
// and sends that program nothing. The other program here answers like the
// app's page (with a token), so a suite that mistook it for its own app
// would go on to drive it.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ports.h"
#include "tests/support/process.h"

namespace tessaravine::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// A program that is not the app, listening on `port` of 127.0.0.1: it
// answers each connection with the app's kind of page and counts the bytes
// it is sent.
class ForeignListener {
 public:
  explicit ForeignListener(int port) : fd_(listen_loopback(port)) {
    if (fd_ >= 0) thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~ForeignListener() {
    thread_ = {};  // stops and joins before the socket closes
    if (fd_ >= 0) ::close(fd_);
  }
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;

  bool listening() const { return fd_ >= 0; }
  std::size_t connections() const { return connections_; }
  std::size_t bytes_received() const { return bytes_; }

 private:
  void serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) != 1) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      char buffer[4096];
      pollfd readable{client, POLLIN, 0};
      while (::poll(&readable, 1, 200) == 1) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes_ += static_cast<std::size_t>(n);
      }
      const std::string page = "<script>window.__TESSARAVINE_API_TOKEN__ = \"foreign\";</script>";
      send_all(client, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
      ::close(client);
    }
  }

  int fd_ = -1;
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> bytes_{0};
  std::jthread thread_;
};

struct Suite {
  std::string name;
  std::vector<std::string> command;
  std::map<std::string, std::string> env;
  fs::path cwd;
};

// The CTest tests that take the fixed ports' lock, as CTest would run them.
std::vector<Suite> fixed_port_suites() {
  Process::Options options;
  options.args = {"--show-only=json-v1"};
  options.cwd = program_path("TV_BUILD_DIR");
  Process ctest(program_path("TV_CTEST"), options);
  if (ctest.wait(120s) != 0) throw std::runtime_error("ctest --show-only failed: " + ctest.stderr_text());
  std::vector<Suite> suites;
  const json listed = json::parse(ctest.stdout_text());
  for (const json& test : listed.at("tests")) {
    Suite suite{test.at("name"), test.value("command", std::vector<std::string>{}), {}, {}};
    bool fixed_ports = false;
    for (const json& property : test.value("properties", json::array())) {
      const std::string name = property.at("name");
      const json& value = property.at("value");
      if (name == "RESOURCE_LOCK") {
        for (const json& lock : value) fixed_ports = fixed_ports || lock == "fixed_ports";
      } else if (name == "ENVIRONMENT") {
        for (const std::string entry : value) {
          const auto eq = entry.find('=');
          suite.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
        }
      } else if (name == "WORKING_DIRECTORY") {
        suite.cwd = value.get<std::string>();
      }
    }
    if (fixed_ports && suite.name != "port_taken_tests" && !suite.command.empty()) {
      suites.push_back(std::move(suite));
    }
  }
  return suites;
}

class PortTaken : public ::testing::TestWithParam<int> {};

TEST_P(PortTaken, EverySuiteOnTheFixedPortsFailsAtOnceAndSendsNothing) {
  const int port = GetParam();
  const std::vector<Suite> suites = fixed_port_suites();
  ASSERT_GE(suites.size(), 5u) << "the fixed-port suites were not found in CTest's list";
  ForeignListener foreign(port);
  ASSERT_TRUE(foreign.listening()) << "127.0.0.1:" << port << " could not be had";

  // All at once: each is to stop before it starts anything.
  std::vector<std::unique_ptr<Process>> runs;
  for (const Suite& suite : suites) {
    Process::Options options;
    options.args.assign(suite.command.begin() + 1, suite.command.end());
    options.env = suite.env;
    options.cwd = suite.cwd;
    runs.push_back(std::make_unique<Process>(suite.command.front(), options));
  }
  for (std::size_t i = 0; i < suites.size(); ++i) {
    SCOPED_TRACE(suites[i].name);
    Process& run = *runs[i];
    const std::optional<int> code = run.wait(120s);
    const std::string output = run.stdout_text() + run.stderr_text();
    ASSERT_TRUE(code.has_value()) << "still running with another program on port " << port << ":\n" << output;
    EXPECT_NE(*code, 0) << output;
    EXPECT_NE(*code, 77) << "skipped instead of failing:\n" << output;
    EXPECT_NE(output.find("port taken: something else listens on 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << output;
  }
  EXPECT_EQ(foreign.bytes_received(), 0u) << foreign.connections() << " connections";
}

INSTANTIATE_TEST_SUITE_P(FixedPorts, PortTaken, ::testing::Values(kAppNoticePort, kAppHttpPort));

}  // namespace
}  // namespace tessaravine::testing

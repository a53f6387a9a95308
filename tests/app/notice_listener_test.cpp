/*
 * Exercises the listener that takes notices over a loopback TCP connection, parses the bytes as a
 * JSON object with a string type, and passes the object to an emit callback. Parsing and printing
 * are tested by direct calls; the rest goes through Running, which owns a live listener and its
 * threads and records what is emitted. Nothing is written back to a client, so tests wait on the
 * recorded notices or the listener's counters. The record is guarded by a mutex because the
 * callback and the test use it from different threads.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <mutex>
#include <optional>
#include <string>

#include "app/platform/peer_user.h"
#include "app/shell/notice_listener.h"
#include "tests/support/loopback.h"
#include "tests/support/runtime_threads.h"

namespace tessaravine::app {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::can_switch_user;
using testing::connect_loopback;
using testing::exchange_as_user;
using testing::wait_until;

TEST(HostNotice, WhatParses) {
  struct Case {
    std::string bytes;
    bool accepted;
  };
  // One object is accepted, with white space around it and any other fields. Its type must be a
  // string but may be empty. A second object, or a byte that is not valid UTF-8 even after the
  // closing brace, refuses the whole input.
  const Case cases[] = {
      {R"({"type":"bookmark_added","timestamp":"2026-01-01T00:00:00Z"})", true},
      {"  {\"type\":\"x\"}\n", true},
      {R"({"type":"","other":[1,{"a":null}]})", true},
      {R"({"type":"x","name":"书签"})", true},
      {"", false},
      {"{\"type\":\"x\"}{\"type\":\"y\"}", false},
      {R"({"type":1})", false},
      {R"({"kind":"x"})", false},
      {R"([{"type":"x"}])", false},
      {R"("type")", false},
      {R"({"type":"x")", false},
      {"{\"type\":\"\xff\"}", false},
      {"{\"type\":\"x\"}\xc3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_host_notice(c.bytes).has_value(), c.accepted) << c.bytes;
}

// A listener on a free port of its own runtime, recording what it emits.
class Running {
 public:
  // Port 0 lets the system pick a free port, so tests don't collide. The port reads 0 until the
  // listener is bound, and waiting for it means a test can connect as soon as the constructor
  // returns.
  explicit Running(ListenerOptions options = {}) {
    listener_ = start_notice_listener(
        io_, 0,
        [this](const json& notice) -> Result<void, std::string> {
          std::lock_guard lock(mutex_);
          emitted_.push_back(notice);
          return {};
        },
        nullptr, std::move(options));
    threads_.emplace(io_);
    EXPECT_TRUE(wait_until([&] { return listener_->port() != 0; }, 10s));
  }
  // The threads must end here and not in the member destructors. Members are destroyed in reverse
  // order, so emitted_ and mutex_ would go before threads_, and a late callback would use them
  // after their end.
  ~Running() {
    listener_->stop();
    threads_.reset();
  }
  NoticeListener& listener() { return *listener_; }
  int port() const { return listener_->port(); }
  // Returns a copy made under the lock, so the caller can read it while more notices arrive.
  std::vector<json> emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  // Waits for at least this many; a test that needs an exact number checks the size afterwards.
  bool wait_for_emitted(std::size_t count) {
    return wait_until([&] { return emitted().size() >= count; }, 10s);
  }

 private:
  boost::asio::io_context io_;
  std::shared_ptr<NoticeListener> listener_;
  std::optional<testing::RuntimeThreads> threads_;
  std::mutex mutex_;
  std::vector<json> emitted_;
};

// Sends `bytes` on a new connection and waits for the listener to close it;
// nothing is ever written back.
void send(int port, const std::string& bytes) { EXPECT_EQ(testing::send_and_read(port, bytes), ""); }

TEST(HostNotice, ConnectionEmitsTheWholeObject) {
  Running running;
  send(running.port(), R"({"type":"bookmark_added","timestamp":"t","spaceId":"s1"})");
  ASSERT_TRUE(running.wait_for_emitted(1));
  EXPECT_EQ(running.emitted()[0], (json{{"type", "bookmark_added"}, {"timestamp", "t"}, {"spaceId", "s1"}}));
}

TEST(HostNotice, OnlyTheFirstReadOfAtMost1024BytesCounts) {
  Running running;
  // This is 19 + 1100 + 2 = 1121 bytes, so the first 1024 are an object cut off inside a string,
  // which does not parse.
  std::string padded = R"({"type":"x","pad":")" + std::string(1100, 'a') + "\"}";
  send(running.port(), padded);
  send(running.port(), "");
  // This is 22 + 1000 + 2 = 1024 bytes, exactly the limit. It is sent last: the listener has
  // closed the other two connections by then, so a single emitted notice shows that they gave
  // none.
  std::string fits = R"({"type":"fits","pad":")" + std::string(1000, 'a') + "\"}";
  ASSERT_LE(fits.size(), 1024u);
  send(running.port(), fits);
  ASSERT_TRUE(running.wait_for_emitted(1));
  EXPECT_EQ(running.emitted().size(), 1u);
  EXPECT_EQ(running.emitted()[0]["type"], "fits");
}

// A type holding a line break or an escape sequence can't forge a log line.
TEST(HostNotice, PrintedFieldsHaveControlCharactersEscaped) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // JSON decoding turns the escapes into a real line break and a real escape character, which must
  // be printed in escaped form. The callback fails on purpose, so that its error text is checked
  // for the same treatment.
  handle_notice(R"({"type":"x\nReceived event from Native Host: y\u001b[2J"})",
                [](const json&) -> Result<void, std::string> { return std::string("gone\r"); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Received event from Native Host: x\\nReceived event from Native Host: y\\u{1b}[2J\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to emit event: gone\\r\n");
}

TEST(HostNotice, AtTheConnectionLimitAcceptingWaitsForOneToEnd) {
  ListenerOptions options;
  options.max_connections = 2;
  Running running(options);
  // These two send nothing, so they hold both places until the test closes them.
  int silent[2] = {connect_loopback(running.port()), connect_loopback(running.port())};
  ASSERT_TRUE(wait_until([&] { return running.listener().open_connections() == 2; }, 10s));
  int third = connect_loopback(running.port());  // waits in the backlog
  const std::string notice = R"({"type":"third"})";
  // The write succeeds before the listener accepts, since the kernel completes the connection and
  // buffers the bytes.
  ASSERT_EQ(write(third, notice.data(), notice.size()), static_cast<ssize_t>(notice.size()));
  std::this_thread::sleep_for(200ms);  // the absence of an event can only be watched for a while
  EXPECT_TRUE(running.emitted().empty());
  EXPECT_EQ(running.listener().open_connections(), 2u);
  close(silent[0]);
  ASSERT_TRUE(running.wait_for_emitted(1));
  EXPECT_EQ(running.emitted()[0]["type"], "third");
  close(silent[1]);
  close(third);
}

// With no descriptor left, accepting rests instead of failing in a loop,
// and serves the waiting connection once descriptors are free again.
TEST(HostNotice, OutOfDescriptorsPausesAccepting) {
  ListenerOptions options;
  options.exhausted_pause = 200ms;
  Running running(options);
  // The client's socket is made while descriptors remain; connecting it later needs no new one.
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  ::testing::internal::CaptureStderr();  // opens a file: before the descriptors run out
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Only the soft limit is lowered, which keeps the filling short and lets the saved value be
  // restored without privileges.
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  // Duplicates the socket until dup fails, which leaves no descriptor for an accept.
  for (int fd; (fd = dup(client)) >= 0;) fillers.push_back(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(running.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string notice = R"({"type":"late"})";
  EXPECT_EQ(write(client, notice.data(), notice.size()), static_cast<ssize_t>(notice.size()));

  EXPECT_TRUE(wait_until([&] { return running.listener().failed_accepts() >= 1; }, 10s));
  std::this_thread::sleep_for(500ms);  // a spinning accept fails thousands of times in this time
  // Read before the descriptors are freed. With a pause of 200 ms, a watch of 500 ms has room for
  // only a few attempts, so the bound of 5 separates resting from spinning.
  std::size_t failures = running.listener().failed_accepts();
  // Descriptors are given back first because reading the captured output opens a file again.
  for (int fd : fillers) close(fd);
  EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_LE(failures, 5u);
  EXPECT_NE(errors.find("Socket connection error: Too many open files\n"), std::string::npos) << errors;

  ASSERT_TRUE(running.wait_for_emitted(1));
  EXPECT_EQ(running.emitted()[0]["type"], "late");
  close(client);
}

TEST(HostNotice, AnotherUsersConnectionIsClosedUnread) {
  if (!can_switch_user()) GTEST_SKIP() << "needs root to connect as another user";
  ListenerOptions options;
  options.peer_allowed = platform::peer_is_same_user;
  Running running(options);
  auto other = exchange_as_user(65534, running.port(), R"({"type":"forged"})");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(*other, "");
  // A notice from the test's own user follows the refused one; when it arrives as the only entry,
  // the earlier connection has emitted nothing.
  send(running.port(), R"({"type":"mine"})");
  ASSERT_TRUE(running.wait_for_emitted(1));
  EXPECT_EQ(running.emitted().size(), 1u);
  EXPECT_EQ(running.emitted()[0]["type"], "mine");
}

}  // namespace
}  // namespace tessaravine::app

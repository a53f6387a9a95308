#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "app/notice_listener.h"

namespace tessaravine::app {
namespace {

using nlohmann::json;

TEST(HostNotice, WhatParses) {
  struct Case {
    std::string bytes;
    bool accepted;
  };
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

// Sends `bytes` over a socket pair, runs the handler and reports what it emitted.
std::vector<json> handle(const std::string& bytes, bool close_writer = true) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  if (!bytes.empty()) {
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  if (close_writer) shutdown(fds[1], SHUT_WR);
  std::vector<json> emitted;
  handle_socket_connection(fds[0], [&](const json& notice) -> Result<void, std::string> {
    emitted.push_back(notice);
    return {};
  });
  // Nothing is written back: the peer finds the connection closed at once
  // (reset when bytes were left unread).
  char reply;
  EXPECT_LE(read(fds[1], &reply, 1), 0);
  close(fds[1]);
  return emitted;
}

TEST(HostNotice, ConnectionEmitsTheWholeObject) {
  auto emitted = handle(R"({"type":"bookmark_added","timestamp":"t","spaceId":"s1"})");
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0], (json{{"type", "bookmark_added"}, {"timestamp", "t"}, {"spaceId", "s1"}}));
}

TEST(HostNotice, OnlyTheFirstReadOfAtMost1024BytesCounts) {
  std::string padded = R"({"type":"x","pad":")" + std::string(1100, 'a') + "\"}";
  EXPECT_TRUE(handle(padded).empty());
  EXPECT_TRUE(handle("").empty());
  std::string fits = R"({"type":"x","pad":")" + std::string(1000, 'a') + "\"}";
  ASSERT_LE(fits.size(), 1024u);
  EXPECT_EQ(handle(fits).size(), 1u);
}

TEST(HostNotice, EmitFailureIsReportedOnStandardError) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::string notice = R"({"type":"x"})";
  ASSERT_EQ(write(fds[1], notice.data(), notice.size()), static_cast<ssize_t>(notice.size()));
  ::testing::internal::CaptureStderr();
  handle_socket_connection(fds[0], [](const json&) -> Result<void, std::string> { return std::string("gone"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to emit event: gone\n");
  close(fds[1]);
}

}  // namespace
}  // namespace tessaravine::app

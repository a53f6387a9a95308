/*
 * Runs the host as a child process inside a temporary folder and exchanges length-prefixed JSON
 * messages with it. ask() frames a request, writes it to the child and hands over to reply(),
 * which reads the prefix, then that many bytes, and parses them. open_db() reaches into the same
 * data folder from the test's side, so stored data can be prepared or checked directly.
 */
#pragma once

// Drives the real host program over its framed stdin/stdout, with its own
// data folder per test.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shared/db/open.h"
#include "shared/db/schema.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace tessaravine::testing {

// The length goes out lowest byte first: a 300-byte body (0x012C) is sent as 2C 01 00 00, then the
// body.
inline std::string frame(const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                  static_cast<char>((n >> 24) & 0xFF)};
  return out + body;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir_ = root_.path() / "data" / "com.tessaravine.app";
    std::filesystem::create_directories(data_dir_);
  }

  std::map<std::string, std::string> env() const {
    return {{"HOME", (root_.path() / "home").string()},
            {"XDG_DATA_HOME", (root_.path() / "data").string()},
            {"TESSARAVINE_LOG", log_filter_}};
  }

  std::unique_ptr<Process> start() {
    Process::Options options;
    options.env = env();
    return std::make_unique<Process>(program_path("TV_HOST_BIN"), options);
  }

  // One reply frame, parsed; fails the test on timeout.
  static nlohmann::ordered_json reply(Process& host) {
    auto prefix = host.read_stdout_bytes(4, std::chrono::seconds(30));
    if (!prefix) {
      ADD_FAILURE() << "no reply; stderr: " << host.stderr_text();
      return {};
    }
    const auto* b = reinterpret_cast<const unsigned char*>(prefix->data());
    // b[3] is widened first because a byte of 128 or more shifted by 24 would not fit a positive
    // int.
    std::size_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::size_t>(b[3]) << 24);
    auto body = host.read_stdout_bytes(n, std::chrono::seconds(30));
    if (!body) {
      ADD_FAILURE() << "reply cut short";
      return {};
    }
    last_reply_text_ = *body;
    return nlohmann::ordered_json::parse(*body);
  }

  static nlohmann::ordered_json ask(Process& host, const nlohmann::ordered_json& request) {
    host.write_stdin(frame(request.dump()));
    return reply(host);
  }

  // A keyed connection to the host's database, schema in place.
  db::Connection open_db() const {
    auto conn = open_encrypted_db(data_dir_ / "tessaravine.db");
    EXPECT_TRUE(conn.ok());
    auto schema = init_schema(*conn);
    EXPECT_TRUE(schema.ok());
    return std::move(*conn);
  }

  std::filesystem::path settings_file() const { return data_dir_ / "ai_config.json"; }

  TempDir root_;
  std::filesystem::path data_dir_;
  // Read by env() when start() runs, so a change made later doesn't reach a running host.
  std::string log_filter_ = "error";
  // Static because reply() is; it keeps the raw text, whose exact spelling parsing loses, and
  // holds the previous reply after a failed read.
  static inline std::string last_reply_text_;
};

}  // namespace tessaravine::testing

#pragma once

// A loopback HTTP server standing in for a chat-completion service in tests:
// on a free port of 127.0.0.1 it answers each request with the next scripted
// reply (status, body, delay, extra headers) and records what it received. It
// serves one connection at a time on a thread of its own (or, once asked,
// each connection on a thread of its own), closes each after its reply, refuses oversized requests and stops by itself
// after its lifetime, so a forgotten server never hangs a test. Its methods are safe from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tessaravine::testing {

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};                        // waited before the reply is sent
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Location", url}
  std::string content_type = "application/json";
  // Announce a longer body than is sent, then close: a reply cut short.
  bool cut_short = false;
};

struct ReceivedRequest {
  std::string method;
  std::string target;                          // path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  bool has_header(const std::string& lower_name) const { return headers.count(lower_name) != 0; }
  std::string header(const std::string& lower_name) const;
};

class FakeChatServer {
 public:
  explicit FakeChatServer(std::vector<ScriptedReply> script = {},
                          std::chrono::milliseconds lifetime = std::chrono::seconds(120));
  ~FakeChatServer();
  FakeChatServer(const FakeChatServer&) = delete;
  FakeChatServer& operator=(const FakeChatServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base_url() const;

  // Appends a reply to the script. When the script is used up, the server
  // answers with the fallback reply (by default 500 "no scripted reply").
  void push(ScriptedReply reply);
  void set_fallback(ScriptedReply reply);

  std::vector<ReceivedRequest> requests() const;
  // Waits until at least n requests were received.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

  // From now on each connection is served on a thread of its own, so any
  // number of requests wait out their delays at the same time.
  void serve_concurrently();

  // Stops accepting and ends a pending delay at once.
  void stop();

  // A successful chat-completion reply whose first choice holds `content`.
  static std::string chat_reply(std::string_view content);
  static ScriptedReply ok(std::string_view content, std::chrono::milliseconds delay = {});

  static constexpr std::size_t kMaxRequestBytes = 8u * 1024u * 1024u;

 private:
  void run();
  void serve(int client);
  ScriptedReply next_reply();
  bool sleep_unless_stopped(std::chrono::milliseconds delay);

  int listen_fd_ = -1;
  int port_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<ScriptedReply> script_;
  ScriptedReply fallback_;
  std::vector<ReceivedRequest> received_;
  bool stopping_ = false;
  bool concurrent_ = false;
  std::vector<std::thread> connections_;  // under mutex_
  std::thread thread_;
};

// Stops a server when it goes out of scope. Declared after the threads that
// wait on the server's replies: when an assertion ends the test early, the
// server stops first, their calls end, and the threads join at once.
struct StopServerOnExit {
  FakeChatServer& server;
  ~StopServerOnExit() { server.stop(); }
};

}  // namespace tessaravine::testing

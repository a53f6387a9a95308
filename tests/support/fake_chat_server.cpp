/*
 * Accepts connections on a background thread, reads one request from each, records it and answers
 * from a queue of scripted replies. run polls the listening socket and passes each client to
 * serve, on its own thread or, once concurrent_ is set, on a new one kept in connections_. serve
 * records the request, takes a reply through next_reply, waits out its delay and writes it. The
 * script, the recorded requests and the flags are shared under mutex_; changed_ wakes both tests
 * waiting for requests and delays that a stop must end.
 */
#include "tests/support/fake_chat_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tests/support/ports.h"

namespace tessaravine::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trim(const std::string& text) {
  auto b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  auto e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

// Waits for the socket to become readable; false when the stop time passes.
bool wait_readable(int fd, Clock::time_point until) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of at most 100 ms; a slice that times out or is interrupted by a signal goes
    // round again with the remaining time recomputed.
    int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

}  // namespace

std::string ReceivedRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

FakeChatServer::FakeChatServer(std::vector<ScriptedReply> script, std::chrono::milliseconds lifetime)
    : deadline_(Clock::now() + lifetime), script_(script.begin(), script.end()) {
  fallback_.status = 500;
  fallback_.body = "no scripted reply";
  fallback_.content_type = "text/plain";

  listen_fd_ = listen_loopback(0);
  if (listen_fd_ < 0) throw std::runtime_error("bind/listen failed");
  port_ = bound_port(listen_fd_);
  // Started last, because run uses the listening socket and the fallback set above.
  thread_ = std::thread([this] { run(); });
}

FakeChatServer::~FakeChatServer() {
  // The order matters: once the accept thread has ended, nothing adds to connections_, so it can
  // be walked without the lock, which the connection threads may still need to finish. The
  // listening socket is closed after its last poll.
  stop();
  if (thread_.joinable()) thread_.join();
  for (auto& connection : connections_) connection.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string FakeChatServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeChatServer::push(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(reply));
}

void FakeChatServer::set_fallback(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(reply);
}

std::vector<ReceivedRequest> FakeChatServer::requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool FakeChatServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // n counts requests since the server started, not since this call.
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
}

void FakeChatServer::serve_concurrently() {
  std::lock_guard lock(mutex_);
  concurrent_ = true;
}

void FakeChatServer::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

std::string FakeChatServer::chat_reply(std::string_view content) {
  nlohmann::json reply = {
      {"id", "chatcmpl-test"},
      {"object", "chat.completion"},
      {"created", 1700000000},
      {"model", "fake-model"},
      {"choices", nlohmann::json::array({{{"index", 0},
                                          {"message", {{"role", "assistant"}, {"content", std::string(content)}}},
                                          {"finish_reason", "stop"}}})},
      {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}, {"total_tokens", 2}}},
  };
  return reply.dump();
}

ScriptedReply FakeChatServer::ok(std::string_view content, std::chrono::milliseconds delay) {
  ScriptedReply reply;
  reply.body = chat_reply(content);
  reply.delay = delay;
  return reply;
}

ScriptedReply FakeChatServer::next_reply() {
  std::lock_guard lock(mutex_);
  // The fallback is copied and stays for later requests, while a scripted reply is used once.
  if (script_.empty()) return fallback_;
  ScriptedReply reply = std::move(script_.front());
  script_.pop_front();
  return reply;
}

bool FakeChatServer::sleep_unless_stopped(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, so true here means the full delay passed without a
  // stop.
  return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void FakeChatServer::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (Clock::now() >= deadline_) return;
    pollfd p{listen_fd_, POLLIN, 0};
    // The short timeout lets the loop notice a stop or the end of the lifetime within about 50 ms
    // while idle.
    if (::poll(&p, 1, 50) <= 0) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard lock(mutex_);
      if (concurrent_) {
        connections_.emplace_back([this, client] {
          serve(client);
          ::close(client);
        });
        // The new thread closes this client, so the serial path below must be skipped.
        continue;
      }
    }
    serve(client);
    ::close(client);
  }
}

// An early return while reading records nothing and uses up no scripted reply; the caller still
// closes the socket.
void FakeChatServer::serve(int client) {
  // Read the head, then as many body bytes as Content-Length says; a client
  // gets at most 10 seconds (and never past the server's lifetime).
  const auto until = std::min(deadline_, Clock::now() + std::chrono::seconds(10));
  std::string data;
  std::size_t head_end = std::string::npos;
  std::size_t body_length = 0;
  char buffer[16384];
  for (;;) {
    // With the blank line found at offset 100 and a length of 20, the request is complete at 124
    // bytes.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length) break;
    if (data.size() > kMaxRequestBytes) return;
    if (!wait_readable(client, until)) return;
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<std::size_t>(n));
    if (head_end == std::string::npos) {
      // Searches all the data so far, since the terminator can be split between two reads.
      head_end = data.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      std::string head = data.substr(0, head_end);
      // Lowercasing keeps the length, so positions found here also fit head. The leading line
      // break ties the match to the start of a header line.
      auto pos = lower(head).find("\r\ncontent-length:");
      if (pos != std::string::npos) {
        auto line_end = head.find("\r\n", pos + 2);
        // 17 is the length of the matched text, line break and colon included.
        body_length = std::strtoull(head.substr(pos + 17, line_end - pos - 17).c_str(), nullptr, 10);
        // Checked before the length enters the sum above, so that sum cannot overflow.
        if (body_length > kMaxRequestBytes) return;
      }
    }
  }

  ReceivedRequest request;
  std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  auto sp1 = request_line.find(' ');
  auto sp2 = request_line.find(' ', sp1 + 1);
  request.method = request_line.substr(0, sp1);
  request.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  // line_end stands on the break before the next header; the last line finds no further break and
  // ends the loop.
  while (line_end != std::string::npos && line_end < head.size()) {
    auto next = head.find("\r\n", line_end + 2);
    std::string line = head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos) request.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
    line_end = next;
  }
  request.body = data.substr(head_end + 4, body_length);
  {
    // Recorded before the delay, so a test can see the request while its reply is still pending.
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(request));
    changed_.notify_all();
  }

  ScriptedReply reply = next_reply();
  // A stop during the delay ends the connection without a reply.
  if (reply.delay.count() > 0 && !sleep_unless_stopped(reply.delay)) return;

  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
  out += "Content-Type: " + reply.content_type + "\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  // A 20-byte body cut short is announced as 120, so the client sees the connection close too
  // early.
  std::size_t announced = reply.body.size() + (reply.cut_short ? 100 : 0);
  out += "Content-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n\r\n" + reply.body;
  send_all(client, out);
}

}  // namespace tessaravine::testing

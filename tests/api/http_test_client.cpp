/*
 * Speaks HTTP/1.1 over a plain loopback socket, so that tests can send exact bytes and see the
 * reply as it came. http_request does a whole exchange on its own connection, while a test that
 * writes its bytes by hand uses HttpConnection directly. Responses are read through fill into
 * buffer_, which keeps what lies beyond the current response for the next read.
 */
#include "tests/api/http_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "tests/support/ports.h"

namespace tessaravine::testing {

// read_response stores names in lower case, so the name asked for must be lower case too. Of
// repeated headers the first one wins.
std::optional<std::string> RawResponse::header(const std::string& lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return std::nullopt;
}

HttpConnection::HttpConnection(std::uint16_t port) : fd_(connect_loopback(port)) {}

HttpConnection::~HttpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

// The qualifier is needed: a bare send_all would find this member and not the free function.
bool HttpConnection::send_all(const std::string& bytes) { return testing::send_all(fd_, bytes); }

// Takes nothing off the socket and does not look at buffer_. A closed connection also counts as
// readable.
bool HttpConnection::answer_started(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

// Does at most one recv. Timeout, error and close all give false, so callers can't tell them
// apart.
bool HttpConnection::fill(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char chunk[65536];
  ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::optional<RawResponse> HttpConnection::read_response(bool head, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto left = [&] {
    // Never below 1 ms, because a negative timeout would make poll wait without end.
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  };
  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline || !fill(left())) return std::nullopt;
  }
  RawResponse response;
  std::string head_text = buffer_.substr(0, end);
  buffer_.erase(0, end + 4);
  std::size_t line_end = head_text.find("\r\n");
  std::string status_line = head_text.substr(0, line_end);
  // "HTTP/1.1 " takes nine characters, so the code is at 9 to 11.
  response.status = std::stoi(status_line.substr(9, 3));
  std::size_t pos = line_end == std::string::npos ? head_text.size() : line_end + 2;
  while (pos < head_text.size()) {
    std::size_t next = head_text.find("\r\n", pos);
    if (next == std::string::npos) next = head_text.size();
    std::string line = head_text.substr(pos, next - pos);
    std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    response.headers.emplace_back(name, value);
    pos = next + 2;
  }
  // These responses have no body even if they state a length; waiting for one would only run into
  // the timeout.
  if (head || response.status == 204 || response.status == 304 || response.status / 100 == 1) return response;
  if (auto length = response.header("content-length")) {
    std::size_t n = std::stoul(*length);
    while (buffer_.size() < n) {
      if (!fill(left())) return std::nullopt;
    }
    response.body = buffer_.substr(0, n);
    buffer_.erase(0, n);
  } else {
    // Without a length, the body is whatever arrives until the peer closes or time runs out.
    while (fill(left())) {
    }
    response.body = std::move(buffer_);
    buffer_.clear();
  }
  return response;
}

bool HttpConnection::closed_by_peer(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char c;
  // MSG_PEEK leaves a waiting byte in place. Zero means the peer has closed and nothing is left to
  // read.
  return ::recv(fd_, &c, 1, MSG_PEEK) == 0;
}

std::string serialize(const Request& request, std::uint16_t port) {
  std::string out = request.method + " " + request.target + " HTTP/1.1\r\n";
  if (request.host) out += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  bool has_length = false;
  for (const auto& [name, value] : request.headers) {
    out += name + ": " + value + "\r\n";
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "content-length" || lower == "transfer-encoding") has_length = true;
  }
  // A length or transfer encoding set by the test is sent unchanged. An empty POST or PATCH still
  // gets "Content-Length: 0".
  if (!has_length && (!request.body.empty() || request.method == "POST" || request.method == "PATCH")) {
    out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  out += "\r\n";
  out += request.body;
  return out;
}

// Failures throw, so callers always get a complete response.
RawResponse http_request(std::uint16_t port, const Request& request) {
  HttpConnection connection(port);
  if (!connection.connected()) throw std::runtime_error("cannot connect to port " + std::to_string(port));
  if (!connection.send_all(serialize(request, port))) throw std::runtime_error("send failed");
  auto response = connection.read_response(request.method == "HEAD");
  if (!response) throw std::runtime_error("no response to " + request.method + " " + request.target);
  return *response;
}

}  // namespace tessaravine::testing

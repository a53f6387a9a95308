#pragma once

// A small HTTP/1.1 client over a plain socket for the API tests: it sends
// exactly the bytes it is given, so tests can also send what no ordinary
// client would.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ports.h"

namespace tessaravine::testing {

struct RawResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;

  std::optional<std::string> header(const std::string& lower_name) const;
};

class HttpConnection {
 public:
  explicit HttpConnection(std::uint16_t port);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send_all(const std::string& bytes);
  // Reads one response; `head` when it answers a HEAD request (no body).
  std::optional<RawResponse> read_response(bool head = false,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Whether the peer has begun to answer (bytes wait to be read) within the
  // timeout; nothing is read.
  bool answer_started(std::chrono::milliseconds timeout);
  // Whether the peer closed the connection (reads EOF) within the timeout.
  bool closed_by_peer(std::chrono::milliseconds timeout);

 private:
  bool fill(std::chrono::milliseconds timeout);
  int fd_ = -1;
  std::string buffer_;
};

struct Request {
  std::string method = "GET";
  std::string target = "/";
  std::map<std::string, std::string> headers;  // added after Host
  std::string body;
  bool host = true;  // send "Host: 127.0.0.1:<port>"
};

// Serialises a request with Content-Length when it has a body.
std::string serialize(const Request& request, std::uint16_t port);

// One request on a new connection.
RawResponse http_request(std::uint16_t port, const Request& request);

}  // namespace tessaravine::testing
